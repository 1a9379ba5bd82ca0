#pragma once

#include "platform/data/OwningDataList.h"

#include <optional>
#include <string>

namespace Revududu::IO
{
/// Opens a data file as the host does when a user opens it: through the first registered
/// loader that can read it (an I/O algorithm in read mode, found by the file's extension
/// through the algorithm factories), run on the path.
///
/// Holds only the reason of its last failure.
class FileLoader
{
public:
    enum Flags : int
    {
        NoFlags = 0,
        /// The error of a failed loader is not logged, only given by errorMessage(): for a
        /// caller that shows that message, so that a user reads the reason once.
        ReasonOnlyInMessage = 1,
    };

    /// What the file holds, owned by the caller; none when the file does not exist, no loader
    /// takes it, or the loader fails or reads nothing (errorMessage() says which).
    std::optional<OwningDataList> load(const std::string& path, int flags = NoFlags);

    /// Why the last load() failed ("cannot open <path>: ..."), in one line: for a loader that
    /// failed, the last error it logged, else its status; empty after a success.
    const std::string& errorMessage() const { return m_errorMessage; }

private:
    std::string m_errorMessage;
};
}    // namespace Revududu::IO
