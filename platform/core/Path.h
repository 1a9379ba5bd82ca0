#pragma once

#include <string>
#include <string_view>

namespace Revududu::Filesystem
{
/// A file-system path kept as text ("/" separates components).
///
/// Queries look at the file system as it is when asked; names are taken from the text alone:
/// a trailing "/" (asDirectory()) marks a directory and is passed over by filename().
class Path
{
public:
    Path() = default;
    Path(std::string text)
        : m_text(std::move(text))
    {
    }
    Path(const char* text)
        : m_text(text)
    {
    }

    const std::string& string() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    /// This path with `component` below it; an empty side gives the other one.
    Path operator/(const Path& component) const;
    /// This path with the text appended as it is (".stl" makes "a/b" into "a/b.stl").
    Path operator+(std::string_view suffix) const { return Path(m_text + std::string(suffix)); }

    /// The path without its last component; "" for a single component.
    Path parentPath() const;
    /// The last component ("b.tar.gz" for "a/b.tar.gz"); a trailing "/" is passed over.
    std::string filename() const;
    /// The file name without its last extension ("b.tar" for "a/b.tar.gz"); a name starting
    /// with its only dot (".hidden") is kept whole.
    std::string fullBaseName() const;
    /// The last extension without the dot, its case kept ("GZ" for "b.tar.GZ"); "" for none.
    std::string extension() const;
    /// The path marked as a directory: with exactly one trailing "/".
    Path asDirectory() const;

    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;

    bool operator==(const Path&) const = default;
    auto operator<=>(const Path&) const = default;

private:
    std::string_view trimmedText() const;

    std::string m_text;
};
}    // namespace Revududu::Filesystem
