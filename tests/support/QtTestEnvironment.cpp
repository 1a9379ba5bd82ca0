// For test programs with widgets: list this file among the program's sources. It gives the
// program one QApplication (the tests run with the offscreen platform plug-in) and tells the
// leak checker about what Qt's offscreen platform keeps until the process ends.

#include "platform/ui/OffscreenLeakSuppressions.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace
{
class QtTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { m_application = new QApplication(m_argc, m_argv); }
    void TearDown() override { delete m_application.data(); }
    // A test may end the application itself, to see what outlives it.
    ~QtTestEnvironment() override { delete m_application.data(); }

private:
    int m_argc = 1;
    char m_name[8] = "tests";
    char* m_argv[2] = {m_name, nullptr};
    QPointer<QApplication> m_application;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new QtTestEnvironment);
}    // namespace
