#pragma once

#include "platform/core/Path.h"

#include <functional>
#include <string>
#include <vector>

namespace Revududu::Filesystem
{
/// A directory to look into. scan() lists its direct entries only: it does not descend into
/// sub-directories.
class Directory
{
public:
    enum SortOption : int
    {
        Unsorted = 0,    ///< in the order the file system gives
        ByName = 1,      ///< by file name, byte-wise ascending
    };
    using Filter = std::function<bool(const Path&)>;

    explicit Directory(Path path)
        : m_path(std::move(path))
    {
    }

    const Path& path() const { return m_path; }
    bool exists() const { return m_path.isDirectory(); }
    /// The entries (files, directories and others) that the filter accepts, each as this
    /// directory's path joined with the entry's name; every entry without a filter. Empty when
    /// the directory cannot be read.
    std::vector<Path> scan(const Filter& filter = {}, int sortOption = ByName) const;

private:
    Path m_path;
};
}    // namespace Revududu::Filesystem
