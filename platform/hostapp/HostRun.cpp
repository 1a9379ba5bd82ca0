#include "platform/hostapp/HostRun.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/FileLoader.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/algo/RevududuFile.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/algo/RevududuFilePlugin.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/DigestOutputStream.h"
#include "platform/core/Filesystem.h"
#include "platform/core/HeldLog.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"
#include "platform/data/Selectable.h"
#include "platform/hostapp/RunInterruption.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace Revududu
{
namespace
{
/// What an opened file held only to write it back: an empty slot, or a block of a type no
/// plug-in reads. Algorithms are not given them.
bool keptOnlyForSaving(const Data* element)
{
    return !element || dynamic_cast<const UnknownBlock*>(element);
}

/// The elements of `data` an algorithm or a writer of no empty slots takes.
DataList withoutKeptOnlyForSaving(const DataList& data)
{
    DataList present;
    for (Data* element : data)
        if (!keptOnlyForSaving(element))
            present.add(element);
    return present;
}

/// Runs `step`, turning a failed allocation in it into the reason: `failure` (what failed, with
/// what), then why, in words a user reads rather than the C++ library's ("std::bad_alloc",
/// "vector larger than max_size"); `doing` says what there was not enough memory to do.
template <class Step>
std::optional<std::string> refusingMemoryFailures(const std::string& failure, const std::string& doing, Step&& step)
{
    try
    {
        step();
    }
    catch (const std::bad_alloc&)
    {
        return fmt::format("{}: not enough memory to {}", failure, doing);
    }
    catch (const std::length_error&)
    {
        return fmt::format("{}: it would need more memory than can be addressed to {}", failure, doing);
    }
    return std::nullopt;
}

/// How long an open or a save runs before it shows its progress: a second, or the seconds that
/// RIVIZED_PROGRESS_QUIET_SECONDS gives.
std::chrono::milliseconds ioQuietPeriod()
{
    const char* seconds = std::getenv("RIVIZED_PROGRESS_QUIET_SECONDS");
    char* end = nullptr;
    const double given = seconds ? std::strtod(seconds, &end) : 0.0;
    if (!seconds || end == seconds || *end != '\0' || !(given >= 0.0 && given <= 3600.0))
        return std::chrono::seconds(1);
    return std::chrono::milliseconds(std::int64_t(given * 1000.0));
}

/// Where an open or a save shows its progress.
ConsoleProgress ioProgress()
{
    return ConsoleProgress(stderr, ConsoleProgress::styleFor(stderr), ioQuietPeriod());
}
}    // namespace

HostRun::~HostRun()
{
    // The algorithm refers to the opened data: it goes before them.
    m_algorithm.reset();
}

std::optional<std::string> HostRun::setIoSettings(const std::vector<Setting>& settings)
{
    std::vector<std::unique_ptr<IoAlgorithm>> readers;
    for (const AlgorithmFactory* factory : FactoryRegistry::get().algorithmFactories())
        for (const AlgorithmFactory::Descriptor* descriptor : factory->ioAlgorithmDescriptors())
        {
            std::unique_ptr<IoAlgorithm> reader = factory->instantiateIoAlgorithm(descriptor->identifier, DataList());
            if (reader && reader->ioMode() == IoAlgorithm::IoMode::Read)
                readers.push_back(std::move(reader));
        }
    Properties global;
    for (const Setting& setting : settings)
    {
        std::optional<std::string> refusal = fmt::format("no reader has a parameter \"{}\"", setting.name);
        for (const std::unique_ptr<IoAlgorithm>& reader : readers)
        {
            const std::vector<NamedParameter> parameters = settableParameters(*reader);
            if (std::none_of(parameters.begin(), parameters.end(),
                             [&](const NamedParameter& named) { return named.name == setting.name; }))
                continue;
            refusal = settingRefusal(*reader, setting);
            if (!refusal)
                break;
        }
        if (refusal)
            return "--io-set: " + *refusal;
        global.setParam(setting.name, setting.value);
    }
    IoAlgorithm::setGlobalSettings(std::move(global));
    return std::nullopt;
}

bool HostRun::focusOpened(int index)
{
    bool focused = false;
    for (Data* element : m_data.dataListView())
        if (auto* items = dynamic_cast<Selectable*>(element); items && index >= 0 && index < items->size())
        {
            items->setFocus(index);
            focused = true;
        }
    return focused;
}

std::optional<std::string> HostRun::open(const std::string& path, bool recover)
{
    IO::FileLoader loader;
    std::optional<OwningDataList> read;
    const int flags = IO::FileLoader::ReasonOnlyInMessage | (recover ? IO::FileLoader::RecoverReadable : 0);
    // A refusal is the one line the host prints, naming what was dropped; with the file opened,
    // what the load logged is shown, and the host names each part it left out.
    const RevududuFile::DroppedNamedByCaller droppedNamedHere;
    // Made before the log is held: on a terminal it takes the log's messages, to draw its bars
    // around them, and a log held before it would hold none of them.
    ConsoleProgress progress = ioProgress();
    HeldLog log;
    const auto refuse = [&log](std::string reason) {
        log.discard();
        return std::optional<std::string>(std::move(reason));
    };
    if (std::optional<std::string> error = refusingMemoryFailures(fmt::format("cannot open {}", path), "read it", [&] {
            read = loader.load(path, flags, &progress);
        }))
        return refuse(std::move(*error));
    if (!read)
        return refuse(loader.errorMessage());
    // Going on with what is left would give results without the part that was lost, unless the
    // user asked for just that.
    if (!loader.dropped().empty() && !recover)
        return refuse(fmt::format("cannot open {}: part of it cannot be read, and was dropped: {}", path,
                                  String::joinFirstNamed(loader.dropped(), "; ")));
    log.release();
    String::forFirstNamed(
        loader.dropped(), [&](const std::string& part) { m_leftOut.push_back(fmt::format("{}: left out {}", path, part)); },
        [&](const std::string& more) { m_leftOut.push_back(fmt::format("{}: left out {} more parts", path, more)); });
    // The names alone are kept per file: a file's properties may be large, and are held once.
    std::vector<std::string> keptNames;
    if (std::optional<Properties> kept = loader.takeKeptFileProperties())
    {
        keptNames = RevududuFileIoAlgorithm::keptFilePropertyNames(*kept);
        if (m_keptFileProperties)
            m_keptFileProperties->copyFrom(*kept);
        else
            m_keptFileProperties = std::move(kept);
    }
    m_openedFiles.push_back({path, m_data.size(), read->size(), std::move(keptNames)});
    m_data.add(std::move(*read));
    return std::nullopt;
}

std::optional<std::string> HostRun::createAlgorithm(const std::string& identifier)
{
    const AlgorithmFactory::Descriptor* descriptor = FactoryRegistry::get().algorithmDescriptor(identifier);
    if (!descriptor)
        return fmt::format("no algorithm \"{}\" is registered", identifier);
    // Empty slots and blocks no plug-in reads hold nothing to run on; they wait for the save.
    const DataList given = withoutKeptOnlyForSaving(m_data.dataListView());
    m_algorithm = descriptor->creator(given);
    if (!m_algorithm)
        return fmt::format("the algorithm \"{}\" does not accept the {} data element(s) given", identifier,
                           given.size());
    return std::nullopt;
}

std::optional<std::string> HostRun::configureAlgorithm(const std::vector<Setting>& settings)
{
    if (settings.empty())
        return std::nullopt;
    Properties configuration;
    for (const Setting& setting : settings)
    {
        if (std::optional<std::string> refusal = settingRefusal(*m_algorithm, setting))
            return "--set: " + *refusal;
        configuration.setParam(setting.name, setting.value);
    }
    m_algorithm->configure(&configuration);
    return std::nullopt;
}

namespace
{
/// A digest of the element as a container file keeps it, or none when the file cannot keep
/// it; the encoding is digested as it is made, never held.
std::optional<std::uint64_t> fingerprint(Data* element)
{
    DigestOutputStream digest;
    if (!RevududuFile(digest).save(DataList{element}))
        return std::nullopt;
    return digest.digest();
}
}    // namespace

std::optional<std::string> HostRun::computeAlgorithm(bool forSaving)
{
    m_inputFingerprints.clear();
    m_progress.setCancellationPoll(&RunInterruption::requested);
    m_algorithm->setProgress(&m_progress);
    const std::string stopped = fmt::format("the run of {} stopped", m_algorithm->factoryInfo().identifier);
    try
    {
        if (std::optional<std::string> error = refusingMemoryFailures(stopped, "run on the data given", [&] {
                if (forSaving)
                    for (Data* element : m_data.dataListView())
                        m_inputFingerprints.push_back(keptOnlyForSaving(element) ? std::nullopt : fingerprint(element));
                m_algorithm->compute();
                m_output = m_algorithm->takeOutput();
            }))
            return error;
    }
    catch (const std::exception& error)
    {
        return fmt::format("{}: {}", stopped, error.what());
    }
    return std::nullopt;
}

DataList HostRun::savedAfterRun() const
{
    if (!m_output.empty())
        return m_output.dataListView();
    // An algorithm that changes its input in place has no outputs: what it changed is its result,
    // with what the files held only to be written back in its places among it.
    DataList changed;
    bool anyChanged = false;
    const DataList opened = m_data.dataListView();
    for (std::size_t i = 0; i < opened.size() && i < m_inputFingerprints.size(); ++i)
    {
        const bool hasChanged = m_inputFingerprints[i] && fingerprint(opened[i]) != m_inputFingerprints[i];
        if (hasChanged || keptOnlyForSaving(opened[i]))
            changed.add(opened[i]);
        anyChanged = anyChanged || hasChanged;
    }
    return anyChanged ? changed : DataList();
}

namespace
{
/// The first registered writer made for the elements whose file extension ends the path, and
/// its identifier; null when there is none.
std::pair<std::unique_ptr<IoAlgorithm>, std::string> writerFor(const DataList& data, const std::string& path)
{
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // The writer's extension ends the file name; it may have two parts ("nii.gz").
    const std::string name = lower(std::filesystem::path(path).filename().string());
    for (const AlgorithmFactory* factory : FactoryRegistry::get().algorithmFactories())
        for (const AlgorithmFactory::Descriptor* descriptor : factory->compatibleIoDescriptors(data))
        {
            std::unique_ptr<Algorithm> created = descriptor->creator(data);
            auto* writer = dynamic_cast<IoAlgorithm*>(created.get());
            if (!writer || writer->ioMode() != IoAlgorithm::IoMode::Write)
                continue;
            const std::vector<std::string> extensions = writer->supportedFileExtensions();
            if (std::none_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
                    const std::string suffix = "." + lower(extension);
                    return name.size() > suffix.size() &&
                           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
                }))
                continue;
            created.release();
            return {std::unique_ptr<IoAlgorithm>(writer), descriptor->identifier};
        }
    return {};
}
}    // namespace

std::optional<std::string> HostRun::save(const std::string& path)
{
    std::optional<std::string> failure;
    if (std::optional<std::string> error =
            refusingMemoryFailures(fmt::format("cannot save {}", path), "write it", [&] { failure = write(path); }))
        return error;
    return failure;
}

std::optional<std::string> HostRun::write(const std::string& path)
{
    const DataList data = m_algorithm ? savedAfterRun() : m_data.dataListView();
    if (data.empty() && m_algorithm)
        return fmt::format("cannot save {}: the run made no outputs and changed none of the {} data element(s) it "
                           "ran on as a file keeps them",
                           path, m_algorithm->factoryInfo().data.size());
    auto [writer, identifier] = writerFor(data, path);
    // Empty slots and blocks no plug-in reads keep their place in a format that has them; other
    // formats have nothing to keep of them, and a block left out so is named.
    if (!writer)
    {
        const DataList present = withoutKeptOnlyForSaving(data);
        if (present.size() != data.size())
            std::tie(writer, identifier) = writerFor(present, path);
        if (writer)
        {
            std::vector<std::string> leftOut;
            for (Data* element : data)
                if (element && keptOnlyForSaving(element))
                    leftOut.push_back(fmt::format("\"{}\"", element->name()));
            if (!leftOut.empty())
                Log::warning("IO", fmt::format("{}: left out the blocks of types no plug-in reads {}: the file has no "
                                               "place for them",
                                               path, String::joinFirstNamed(leftOut)));
        }
    }
    if (!writer)
    {
        // A compressed file is named by what it holds too: ".nii.gz", not ".gz".
        const std::filesystem::path name = std::filesystem::path(path).filename();
        std::string extension = name.extension().string();
        if (extension == ".gz" || extension == ".GZ")
            extension = name.stem().extension().string() + extension;
        return fmt::format("cannot save {}: no writer of \"{}\" files takes the {} data element(s)", path, extension,
                           data.size());
    }
    // A save puts a new file in the target's place, which would split it from its other hard
    // links: refused before any writer starts, in words the writers' system errors lack.
    if (std::optional<std::string> refusal = Filesystem::saveRefusal(path))
        return refusal;
    writer->setLocation(path);
    // What an algorithm made anew is no part of the files opened.
    if (m_keptFileProperties && (!m_algorithm || m_output.empty()))
        writer->setKeptFileProperties(*m_keptFileProperties);
    ConsoleProgress progress = ioProgress();
    writer->setProgress(&progress);
    HeldLog log;
    if (m_algorithm && !m_output.empty())
        warnOfKeptContentReplaced(path);
    writer->compute();
    if (writer->status() == Algorithm::Success)
    {
        log.release();
        return std::nullopt;
    }
    // The writer's last error is the reason, told once and alone: the errors before it led up
    // to it.
    const std::string reason = log.lastError();
    log.discard();
    return fmt::format("cannot save {}: {}", path,
                       reason.empty() ? fmt::format("the writer {} failed with status {}", identifier, writer->status())
                                      : reason);
}

namespace
{
/// What the element keeps unread, as the plug-in that saves it names it.
std::vector<std::string> keptUnreadParts(const Data* element)
{
    for (RevududuFilePlugin* plugin : RevududuFile::plugins())
        if (element && plugin->saveType(element) != 0)
            return plugin->keptUnreadParts(element);
    return {};
}
}    // namespace

void HostRun::warnOfKeptContentReplaced(const std::string& path) const
{
    // An output may carry some of it: a copy of a collection keeps what the collection kept.
    std::set<std::string> carried;
    for (const Data* output : m_output.dataListView())
        for (std::string& part : keptUnreadParts(output))
            carried.insert(std::move(part));
    std::vector<std::string> parts;
    for (const OpenedFile& opened : m_openedFiles)
    {
        std::error_code ec;
        if (!std::filesystem::equivalent(opened.path, path, ec))
            continue;
        for (std::size_t i = opened.first; i < opened.first + opened.count; ++i)
        {
            if (const auto* block = dynamic_cast<const UnknownBlock*>(m_data[i]))
                parts.push_back(fmt::format("block \"{}\" of type {}", block->name(), block->blockType()));
            for (std::string& part : keptUnreadParts(m_data[i]))
                if (!carried.contains(part))
                    parts.push_back(std::move(part));
        }
        for (const std::string& name : opened.keptPropertyNames)
            parts.push_back("file property " + name);
    }
    if (!parts.empty())
        Log::warning("IO", fmt::format("{}: the run's outputs replace the file opened from it, and go without what it "
                                       "kept unread to write back when saved: {}",
                                       path, String::joinedWithAndFirstNamed(parts)));
}

std::vector<std::string> HostRun::report() const
{
    if (!m_algorithm)
        return {};
    const Algorithm::FactoryInfo& info = m_algorithm->factoryInfo();
    std::vector<std::string> lines = {fmt::format("Ran {} (\"{}\") on {} data element(s): status {}", info.identifier,
                                                  info.name, info.data.size(), m_algorithm->status()),
                                      fmt::format("Outputs ({}):", m_output.size())};
    for (std::size_t i = 0; i < m_output.size(); ++i)
        lines.push_back("  " + (m_output[i] ? String::shortenedName(m_output[i]->name()) : "(none)"));
    return lines;
}
}    // namespace Revududu
