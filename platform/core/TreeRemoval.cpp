#include "platform/core/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Revududu::Filesystem
{
namespace
{
enum class EntryRemoval
{
    Gone,
    FolderWithContent,
    Failed,
};

/// Removes the entry of the folder open as `folder`, unless it is a folder with something in it.
EntryRemoval removeTreeEntry(int folder, const char* name)
{
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return EntryRemoval::Gone;
    // Linux says EISDIR of a folder, POSIX EPERM.
    if (errno != EISDIR && errno != EPERM)
        return EntryRemoval::Failed;
    if (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        return EntryRemoval::Gone;
    return errno == ENOTEMPTY || errno == EEXIST ? EntryRemoval::FolderWithContent : EntryRemoval::Failed;
}

bool isDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// How many levels of a tree a removal remembers where it was in each folder: deeper, a folder
/// is read again from its start each time a folder in it has been emptied.
constexpr int rememberedLevels = 32;

/// One pass over the open folder from `position` on: removes every entry that can go at once
/// and stops at the first folder with content, returned open (-1 when there is none) with
/// `position` left where the folder's entry lies; `failed` tells whether an entry could not be
/// removed.
int removeTreeEntries(int folder, off_t& position, bool& failed)
{
    alignas(dirent64) char entries[4096];
    failed = ::lseek(folder, position, SEEK_SET) == off_t(-1);
    while (!failed)
    {
        const ssize_t length = ::getdents64(folder, entries, sizeof entries);
        if (length <= 0)
        {
            failed = length < 0;
            return -1;
        }
        for (ssize_t at = 0; at < length;)
        {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const off_t entryPosition = std::exchange(position, off_t(entry->d_off));
            if (isDotEntry(entry->d_name))
                continue;
            const EntryRemoval removal = removeTreeEntry(folder, entry->d_name);
            if (removal == EntryRemoval::Failed)
                failed = true;
            else if (removal == EntryRemoval::FolderWithContent)
            {
                const int inner = ::openat(folder, entry->d_name, folderFlags);
                if (inner >= 0)
                {
                    position = entryPosition;
                    return inner;
                }
                failed = errno != ENOENT;
            }
            if (failed)
                return -1;
        }
    }
    return -1;
}
}    // namespace

bool removeTree(const char* path)
{
    return removeTree(AT_FDCWD, path);
}

bool removeTree(int within, const char* path)
{
    const EntryRemoval removal = removeTreeEntry(within, path);
    if (removal != EntryRemoval::FolderWithContent)
        return removal == EntryRemoval::Gone;
    int folder = ::openat(within, path, folderFlags);
    if (folder < 0)
        return errno == ENOENT;
    // Going down, the folder just emptied is found again from its parent and removed there, so
    // that no names need keeping: the parents are reached through "..", which cannot lead
    // elsewhere as every folder was entered without following a link. The parent is read on from
    // that folder's entry, not from its start: an archive's extraction holds a folder per
    // structure, tens of thousands, and reading them all again after each would cost their
    // number squared. Where a file system gives positions that entries removed meanwhile move,
    // an entry passed over leaves its folder with content, which is entered again from its start.
    off_t resumeAt[rememberedLevels];
    off_t position = 0;
    int depth = 0;
    // A writer still adding to the tree makes the top folder refuse to go; it is emptied again
    // a bounded number of times.
    int attemptsLeft = 100;
    for (;;)
    {
        bool failed = false;
        const int inner = removeTreeEntries(folder, position, failed);
        if (failed)
        {
            ::close(folder);
            return false;
        }
        if (inner >= 0)
        {
            ::close(folder);
            folder = inner;
            if (depth < rememberedLevels)
                resumeAt[depth] = position;
            ++depth;
            position = 0;
            continue;
        }
        if (depth == 0)
        {
            const bool removed = ::unlinkat(within, path, AT_REMOVEDIR) == 0 || errno == ENOENT;
            if (removed || errno != ENOTEMPTY || --attemptsLeft == 0)
            {
                ::close(folder);
                return removed;
            }
            position = 0;
            continue;
        }
        const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        if (parent < 0)
            return false;
        folder = parent;
        --depth;
        position = depth < rememberedLevels ? resumeAt[depth] : 0;
    }
}
}    // namespace Revududu::Filesystem
