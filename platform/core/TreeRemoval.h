#pragma once

namespace Revududu::Filesystem
{
/// Removes the folder at `path` with everything below it; anything else at `path` is removed
/// as a file would be. A symbolic link in it is removed, never what it leads to. True when
/// nothing is left at `path`, gone before or meanwhile included; false when something in it
/// cannot be removed (it stops there).
///
/// Async-signal-safe: it allocates nothing and reads folders through their descriptors into
/// storage of its own, keeping two of them open at most however deep the tree is, so that a
/// handler of a signal that ends the process may call it. Another removal of the same tree at
/// the same time, or a writer still adding to it, does not stop it.
bool removeTree(const char* path);
/// The same for the entry of that name (or path relative to it) in the folder open as `within`,
/// wherever that folder has been moved meanwhile.
bool removeTree(int within, const char* name);
}    // namespace Revududu::Filesystem
