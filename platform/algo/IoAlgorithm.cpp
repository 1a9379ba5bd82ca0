/*
 * Matches file names against a reader's extensions, and keeps one process-wide settings tree
 * behind a mutex. The settings are handed out by value under the lock, so
 * configureFromGlobalSettings() runs configure() on its own copy with the lock already free.
 */
#include "platform/algo/IoAlgorithm.h"
#include "platform/core/String.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace Revududu
{
namespace
{
struct GlobalSettings
{
    std::mutex mutex;
    Properties settings;
};

GlobalSettings& global()
{
    static GlobalSettings g;
    return g;
}
}    // namespace

IoAlgorithm::IoAlgorithm(IoMode mode, int supportedLocations)
    : m_mode(mode)
    , m_supportedLocations(supportedLocations)
{
}

IoAlgorithm::~IoAlgorithm() = default;

bool IoAlgorithm::canLoad(const std::string& path) const
{
    const std::string name = std::filesystem::path(path).filename().string();
    const std::vector<std::string> supported = supportedFileExtensions();
    return std::any_of(supported.begin(), supported.end(), [&](const std::string& candidate) {
        // The size test asks for at least one character before the dot: with "stl", "a.stl" passes
        // (5 > 4) and a file named just ".stl" does not (4 > 4).
        return name.size() > candidate.size() + 1 && String::iEndsWith(name, "." + candidate);
    });
}

void IoAlgorithm::configureFromGlobalSettings()
{
    const Properties settings = globalSettings();
    if (!settings.empty())
        configure(&settings);
}

void IoAlgorithm::setGlobalSettings(Properties settings)
{
    std::lock_guard lock(global().mutex);
    global().settings = std::move(settings);
}

Properties IoAlgorithm::globalSettings()
{
    std::lock_guard lock(global().mutex);
    return global().settings;
}
}    // namespace Revududu
