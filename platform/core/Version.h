#pragma once

#include <compare>
#include <string>
#include <utility>

namespace Revududu::Utils
{
/// A version number major.minor.patch with two free texts (a suffix and a build note, say).
/// Versions compare by their three numbers alone.
class Version
{
public:
    Version(int major = 0, int minor = 0, int patch = 0, std::string suffix = "", std::string note = "")
        : m_major(major)
        , m_minor(minor)
        , m_patch(patch)
        , m_suffix(std::move(suffix))
        , m_note(std::move(note))
    {
    }

    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    const std::string& suffix() const { return m_suffix; }
    const std::string& note() const { return m_note; }

    std::strong_ordering operator<=>(const Version& other) const
    {
        if (auto c = m_major <=> other.m_major; c != 0)
            return c;
        if (auto c = m_minor <=> other.m_minor; c != 0)
            return c;
        return m_patch <=> other.m_patch;
    }
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }

private:
    int m_major;
    int m_minor;
    int m_patch;
    std::string m_suffix;
    std::string m_note;
};
}    // namespace Revududu::Utils
