#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::Testing
{
/// With OpenGL on, a test during which nothing asked for the GL context (nor whether OpenGL is
/// turned off) took the very path it takes with OpenGL turned off; the program's second run,
/// without OpenGL, need repeat only the others. This listener names them in a file, one filter
/// pattern a line, when the program ends: a test that asked or was skipped (whether to skip may
/// depend on OpenGL), every test of a suite whose set-up or tear-down asked, and all tests ("*")
/// when anything asked before the first suite began.
class GlQuestioners : public testing::EmptyTestEventListener
{
public:
    /// `asked` counts the questions (GL::Context::questionsAsked in the test programs).
    GlQuestioners(std::string file, std::function<std::uint64_t()> asked)
        : m_file(std::move(file))
        , m_asked(std::move(asked))
    {
    }

    void OnTestProgramStart(const testing::UnitTest&) override { m_mark = asked(); }

    void OnTestSuiteStart(const testing::TestSuite& suite) override
    {
        if (asked() != m_mark)
            m_everything = true;
        m_suiteAsked = false;
        m_suiteTests.clear();
        m_mark = asked();
        m_suite = suite.name();
    }

    void OnTestStart(const testing::TestInfo&) override
    {
        m_suiteAsked |= asked() != m_mark;
        m_mark = asked();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (asked() != m_mark || test.result()->Skipped())
            m_suiteTests.push_back(m_suite + "." + test.name());
        m_mark = asked();
    }

    void OnTestSuiteEnd(const testing::TestSuite&) override
    {
        m_suiteAsked |= asked() != m_mark;
        m_mark = asked();
        if (m_suiteAsked)
            m_patterns.push_back(m_suite + ".*");
        else
            m_patterns.insert(m_patterns.end(), m_suiteTests.begin(), m_suiteTests.end());
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        std::ofstream out(m_file);
        if (m_everything)
            out << "*\n";
        else
            for (const std::string& pattern : m_patterns)
                out << pattern << '\n';
    }

private:
    std::uint64_t asked() const { return m_asked(); }

    std::string m_file;
    std::function<std::uint64_t()> m_asked;
    std::uint64_t m_mark = 0;
    bool m_everything = false;
    bool m_suiteAsked = false;
    std::string m_suite;
    std::vector<std::string> m_suiteTests;
    std::vector<std::string> m_patterns;
};

/// For a program's main, after InitGoogleTest: when the run is to name the tests that asked
/// about OpenGL (RIVIZED_GL_QUESTIONERS=<file>, see cmake/RivizedTestSuites.cmake), names them
/// in that file by the count `asked`.
inline void nameGlQuestionersOnRequest(std::function<std::uint64_t()> asked)
{
    if (const char* file = std::getenv("RIVIZED_GL_QUESTIONERS"))
        testing::UnitTest::GetInstance()->listeners().Append(new GlQuestioners(file, std::move(asked)));
}
}    // namespace Revududu::Testing
