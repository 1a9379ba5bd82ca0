#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Properties.h"
#include "platform/data/OwningDataList.h"
#include "platform/hostapp/ConsoleProgress.h"
#include "platform/hostapp/HostParameters.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
/// What the host application does when a user opens data files, picks an algorithm and saves
/// the result: each file is read by the first registered loader (an I/O algorithm in read mode
/// that can load it); the algorithm is created for the opened data through its factory,
/// configured and computed; saving writes the algorithm's outputs, or, when it made none, the
/// opened data it changed in place, or everything opened when no algorithm ran, with the first
/// registered writer that takes them and the file's extension. What the opened files held only
/// to write it back (empty slots, blocks of types no plug-in reads) is not given to the
/// algorithm, and goes back in its places with the opened data that is saved; a writer whose
/// format has no place for it gets the rest, and the blocks it leaves out are named in a
/// warning.
///
/// The run owns the opened data, the algorithm and its output; the algorithm goes first. Each
/// failure is answered by one line of text, and the run stops there.
class HostRun
{
public:
    HostRun() = default;
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;
    ~HostRun();

    /// Makes the settings the host's global I/O settings, which every reader and writer the
    /// factories make takes before it opens or saves a file, after checking each against the
    /// readers' parameters; the first setting that no reader has, or whose value the reader
    /// that has it does not take, and why (nothing is set then), or none.
    std::optional<std::string> setIoSettings(const std::vector<Setting>& settings);
    /// Opens the file after those opened before; the reason it cannot, or none. A file that its
    /// loader reads only in part (dropping an element whose part of the file is damaged) fails,
    /// naming what was dropped (the first few parts, and how many more), unless `recover`: then the loaders recover what they can read of
    /// damaged files, and what they leave out is listed by leftOut(). The properties of the files
    /// as a whole that their loaders keep unread are merged, in the order opened, for save().
    std::optional<std::string> open(const std::string& path, bool recover = false);
    /// What the opened files held and their loaders left out, recovering, one line each:
    /// "<path>: left out <part>: <why>"; of a file that lost many parts, the first few, then one
    /// line counting the rest ("<path>: left out 1,995 more parts").
    const std::vector<std::string>& leftOut() const { return m_leftOut; }
    /// Gives the item of that index the focus in every opened element made of items (the
    /// structures of a collection, the frames of an image set) that has that many, as a user
    /// clicking it would; false when none has.
    bool focusOpened(int index);
    /// Creates the algorithm of that identifier for the opened data, empty slots and blocks of
    /// types no plug-in reads left out; the reason it cannot, or none.
    std::optional<std::string> createAlgorithm(const std::string& identifier);
    /// Configures the algorithm with the settings, after checking each against its parameters;
    /// the first setting it does not take and why (nothing is configured then), or none.
    std::optional<std::string> configureAlgorithm(const std::vector<Setting>& settings);
    /// Computes the algorithm, reporting its progress on standard error; its cancellation
    /// polls answer whether the user interrupted the run (RunInterruption). With `forSaving`, the
    /// opened data are compared before and after, so that save() finds what the run changed
    /// in place when it made no outputs. Returns why the run stopped when the algorithm threw
    /// (a host keeps running when one of its algorithms fails so), memory running out
    /// included, or none.
    std::optional<std::string> computeAlgorithm(bool forSaving);
    /// Writes what the class comment says to the file, with the kept properties of the opened
    /// files unless what is written are an algorithm's new outputs; the reason of a failure (the
    /// writer's last error, or memory running out, or a file that a new file in its place would
    /// split from its other hard links: Filesystem::saveRefusal), or none.
    std::optional<std::string> save(const std::string& path);

    /// What ran, its status and the names of its outputs, a line each.
    std::vector<std::string> report() const;
    /// Whether an algorithm ran and reported no failure: success, or the initial status that
    /// algorithms which set none leave.
    bool succeeded() const
    {
        return m_algorithm &&
               (m_algorithm->status() == Algorithm::Success || m_algorithm->status() == Algorithm::Unknown);
    }

    /// The algorithm that ran, or null.
    Algorithm* algorithm() const { return m_algorithm.get(); }
    /// What was opened, in order.
    const OwningDataList& data() const { return m_data; }
    /// Destroys the algorithm (before the data it was made on).
    void closeAlgorithm() { m_algorithm.reset(); }

private:
    /// What save() does, where memory may run out.
    std::optional<std::string> write(const std::string& path);
    /// What save() writes after the algorithm ran.
    DataList savedAfterRun() const;
    /// Saving the run's outputs to the path of an opened file: warns, once, of what that file
    /// kept unread and the save does not write back (its blocks of types no plug-in reads, its
    /// own properties, what its elements keep, RevududuFilePlugin::keptUnreadParts), which its
    /// open promised to write back.
    void warnOfKeptContentReplaced(const std::string& path) const;

    /// A file opened: its path, its elements' place among the opened data, and the names of its
    /// own properties kept unread.
    struct OpenedFile
    {
        std::string path;
        std::size_t first;
        std::size_t count;
        std::vector<std::string> keptPropertyNames;
    };

    OwningDataList m_data;
    std::vector<OpenedFile> m_openedFiles;
    std::vector<std::string> m_leftOut;
    std::optional<Properties> m_keptFileProperties;
    OwningDataList m_output;
    ConsoleProgress m_progress;
    std::unique_ptr<Algorithm> m_algorithm;
    /// Per opened element, what its encoding was before the compute, when it was taken.
    std::vector<std::optional<std::uint64_t>> m_inputFingerprints;
};
}    // namespace Revududu
