#pragma once

#include "platform/core/Properties.h"
#include "platform/data/OwningDataList.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
class Progress;
}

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
        /// A load that fails logs nothing, errorMessage() alone says why: for a caller that
        /// shows that message, so that a user reads the reason once, in one line.
        ReasonOnlyInMessage = 1,
        /// The loader recovers what it can read of a damaged file (IoAlgorithm::setRecoverReadable)
        /// and lists what it leaves out in dropped().
        RecoverReadable = 2,
    };

    /// What the file holds, owned by the caller, in the file's order (with the null elements of
    /// empty slots, for a format that has them); none when the file does not exist, no loader
    /// takes it, or the loader fails or reads no element (errorMessage() says which). When no
    /// loader takes the file, the reason a loader of its extension gives for refusing it is the
    /// error; without one, that no loader reads such files.
    /// The loader reports its progress to `progress` (not owned; may be null).
    std::optional<OwningDataList> load(const std::string& path, int flags = NoFlags, Progress* progress = nullptr);

    /// Why the last load() failed ("cannot open <path>: ..."), in one line: for a loader that
    /// failed, the last error it logged, else its status, and the cause it gives beyond that
    /// (IoAlgorithm::failureCause); for one that read nothing, what it
    /// left out (IoAlgorithm::droppedOnRead; the first few parts, and how many more), else that
    /// it read nothing; empty after a success.
    const std::string& errorMessage() const { return m_errorMessage; }
    /// What the loader of the last load() left out although the file held it, one line each
    /// (IoAlgorithm::droppedOnRead); empty when it read everything, or when the load failed.
    const std::vector<std::string>& dropped() const { return m_dropped; }
    /// Hands over the properties of the file as a whole that the loader of the last load() kept
    /// unread (IoAlgorithm::takeKeptFileProperties); none when it kept none, or when the load
    /// failed.
    std::optional<Properties> takeKeptFileProperties() { return std::exchange(m_keptFileProperties, std::nullopt); }

private:
    std::string m_errorMessage;
    std::vector<std::string> m_dropped;
    std::optional<Properties> m_keptFileProperties;
};
}    // namespace Revududu::IO
