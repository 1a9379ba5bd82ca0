/*
 * Splits and joins paths as text alone; just the three queries at the end ask the file system.
 * Parent and name are both cut from trimmedText(), so "a/b/" and "a/b" give the same results, and
 * the base name and extension are cut from filename() in turn.
 */
#include "platform/core/Path.h"

#include <filesystem>
#include <system_error>

namespace Revududu::Filesystem
{
std::string_view Path::trimmedText() const
{
    std::string_view text = m_text;
    // Stops at one character, so the root "/" survives and "//" becomes "/".
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

Path Path::operator/(const Path& component) const
{
    if (m_text.empty())
        return component;
    if (component.m_text.empty())
        return *this;
    if (m_text.back() == '/')
        return Path(m_text + component.m_text);
    return Path(m_text + "/" + component.m_text);
}

Path Path::parentPath() const
{
    const std::string_view text = trimmedText();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return Path();
    // The slash at 0 is the root and must be kept: "/a" gives "/", not "".
    if (slash == 0)
        return Path("/");
    return Path(std::string(text.substr(0, slash)));
}

std::string Path::filename() const
{
    const std::string_view text = trimmedText();
    const std::size_t slash = text.rfind('/');
    if (text == "/")
        return "";
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::string Path::fullBaseName() const
{
    const std::string name = filename();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

std::string Path::extension() const
{
    const std::string name = filename();
    const std::size_t dot = name.rfind('.');
    // Same test as in fullBaseName(), so the two agree on where a name splits: "b." gives "b" and
    // "".
    if (dot == std::string::npos || dot == 0)
        return "";
    return name.substr(dot + 1);
}

Path Path::asDirectory() const
{
    return Path(std::string(trimmedText()) + (trimmedText() == "/" ? "" : "/"));
}

bool Path::exists() const
{
    // With an error code the query returns false on failure instead of throwing.
    std::error_code ec;
    return !m_text.empty() && std::filesystem::exists(m_text, ec);
}

bool Path::isFile() const
{
    std::error_code ec;
    return !m_text.empty() && std::filesystem::is_regular_file(m_text, ec);
}

bool Path::isDirectory() const
{
    std::error_code ec;
    return !m_text.empty() && std::filesystem::is_directory(m_text, ec);
}
}    // namespace Revududu::Filesystem
