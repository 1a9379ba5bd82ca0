#pragma once

#include "platform/core/TemporaryDirectory.h"

#include <optional>

namespace Revududu
{
/// Keeps what the libraries the host uses would print on their own to the host's lines: every
/// line on standard error is the host's, one line each, written as a terminal shows it
/// (String::printableLine()).
///
/// While one lives, what Qt logs goes through the host's log (Log::log()): a debug message at
/// debug level, an informational one at info level, a warning as a warning, a critical or
/// fatal one as an error (a fatal one then ends the process, as Qt does), each in the category
/// Qt gives it or "Qt". Mesa's EGL warnings (a driver that cannot be loaded) are not printed
/// unless EGL_LOG_LEVEL asks for them: the GL layer says in its own line why it has no context.
///
/// One, made first in main() while the process has one thread, and living until it ends.
class LibraryOutput
{
public:
    LibraryOutput();
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

    /// Before Qt's application is made: where the environment names no runtime folder
    /// (XDG_RUNTIME_DIR unset, as under cron, su or in a container), gives Qt one of the
    /// process's own, made in the temporary folder and removed with everything in it when this
    /// goes or the process is interrupted. Qt would otherwise warn of it at every start and make
    /// one that outlives the host.
    void prepareForWidgets();

private:
    std::optional<Filesystem::TemporaryDirectory> m_runtimeFolder;
};
}    // namespace Revududu
