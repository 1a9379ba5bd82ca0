#pragma once

#include "platform/core/Parameter.h"
#include "platform/algo/Algorithm.h"
#include "platform/core/Properties.h"

#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
/// A host algorithm that reads data from, or writes data to, a location (a file path).
///
/// The location is the registered parameter "location", so it travels with the algorithm's
/// configuration. The mode is fixed at construction. The supported locations are bits: 1 is
/// the local file system, the one kind this stand-in knows.
///
/// Global I/O settings are a process-wide property tree that the host applies to every I/O
/// algorithm its factories create (configureFromGlobalSettings), before any configuration
/// registered with the algorithm; empty by default.
class IoAlgorithm : public Algorithm
{
public:
    enum class IoMode : int
    {
        Read = 0,
        Write = 1,
    };
    static constexpr int FileLocation = 1;

    IoAlgorithm(IoMode mode, int supportedLocations);
    ~IoAlgorithm() override;

    IoMode ioMode() const { return m_mode; }
    int supportedLocations() const { return m_supportedLocations; }
    const std::string& location() const { return m_location.value(); }
    void setLocation(std::string location) { m_location.setValue(std::move(location)); }
    /// True when the last run failed (any status other than success or not run yet).
    bool fail() const { return status() != Success && status() != Unknown; }

    /// Lower-case file extensions without the dot; empty when the algorithm does not tell.
    virtual std::vector<std::string> supportedFileExtensions() const { return {}; }
    /// A file name to offer when saving; empty when the algorithm suggests none.
    virtual std::string suggestedSaveFileName() const { return {}; }
    /// Whether this algorithm, in read mode, can read the file: by default, whether its name
    /// ends in "." and one of supportedFileExtensions() (any case), so that an extension may
    /// have two parts ("nii.gz").
    virtual bool canLoad(const std::string& path) const;
    /// Why canLoad() refuses a file that this algorithm would otherwise read (one of its
    /// extensions, but content it cannot take), in one line for the user; empty when it gives
    /// no reason. The host tells it when no loader takes a file.
    virtual std::string loadRefusal(const std::string& path) const
    {
        static_cast<void>(path);
        return {};
    }
    /// Why the last run failed, where its last error, a text its format fixes, does not say it
    /// (what is wrong, and what the user can do); empty otherwise. The host's one-line refusal
    /// gives it after that error.
    virtual std::string failureCause() const { return {}; }
    /// What the last read left out of its output although the file held it (an element whose
    /// part of the file is damaged, say), one line each; empty when it read everything. A read
    /// that left something out still succeeds with the rest: whether that is acceptable is the
    /// caller's decision.
    virtual std::vector<std::string> droppedOnRead() const { return {}; }
    /// Whether a read goes on past damage that it refuses otherwise, with what it can read of
    /// the rest, listing what it leaves out in droppedOnRead(): for a user who recovers a damaged
    /// file. Off by default; a format that has nothing more to recover reads as it always does.
    void setRecoverReadable(bool recover) { m_recoverReadable = recover; }
    bool recoverReadable() const { return m_recoverReadable; }
    /// Hands over the properties of the file as a whole that the last read kept without reading
    /// them (a container file's own), for a writer of the format to write back; none when there
    /// are none. Handed over, not copied: they may be as large as the file.
    virtual std::optional<Properties> takeKeptFileProperties() { return std::nullopt; }
    /// For a writer: properties of the file as a whole, kept by a read, to write back as they
    /// came; a format with no place for them leaves them out.
    virtual void setKeptFileProperties(const Properties& properties) { static_cast<void>(properties); }

    /// Applies the host's global I/O settings (configure with them, when there are any).
    void configureFromGlobalSettings();
    static void setGlobalSettings(Properties settings);
    static Properties globalSettings();

private:
    IoMode m_mode;
    int m_supportedLocations;
    bool m_recoverReadable = false;
    Parameter<std::string> m_location{"location", "", this};
};
}    // namespace Revududu
