#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Properties.h"
#include "platform/data/OwningDataList.h"
#include "platform/hostapp/ConsoleProgress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
/// What the host application does when a user opens data files, picks an algorithm and saves
/// the result: each file is read by the first registered loader (an I/O algorithm in read mode
/// that can load it); the algorithm is created for the opened data through its factory,
/// configured and computed; saving writes the algorithm's outputs, or the opened data when no
/// algorithm ran, with the first registered writer that takes them and the file's extension.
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

    /// Opens every file in order; the reason of the first failure, or none. A file that its
    /// loader reads only in part (dropping an element whose part of the file is damaged) fails,
    /// naming what was dropped.
    std::optional<std::string> open(const std::vector<std::string>& paths);
    /// Gives the item of that index the focus in every opened element made of items (the
    /// structures of a collection, the frames of an image set) that has that many, as a user
    /// clicking it would; false when none has.
    bool focusOpened(int index);
    /// Done to the configured algorithm before it computes (a user working on its panel, say);
    /// the reason it cannot be done, or none.
    using Preparation = std::function<std::optional<std::string>(Algorithm&)>;

    /// Creates the algorithm of that identifier for the opened data, configures it with the
    /// settings (its configure()), prepares it and computes it, reporting its progress on
    /// standard error; the reason it cannot be created or prepared, or none (a compute that
    /// fails is reported by report()).
    std::optional<std::string> runAlgorithm(const std::string& identifier, const Properties& settings = {},
                                            const Preparation& prepare = {});
    /// Writes the outputs of the algorithm that ran, or else everything opened, to the file;
    /// the reason of a failure, or none.
    std::optional<std::string> save(const std::string& path);

    /// What ran, its status and the names of its outputs.
    std::string report() const;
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
    std::optional<std::string> openOne(const std::string& path);

    OwningDataList m_data;
    OwningDataList m_output;
    ConsoleProgress m_progress;
    std::unique_ptr<Algorithm> m_algorithm;
};
}    // namespace Revududu
