/*
 * Runs a single reader on a path and turns each way it can fail into one line of text. load() asks
 * the registry which descriptors can read the file, creates an algorithm from the first one with
 * an empty data list, sets its location, recovery flag and progress, runs it and takes its output.
 * What the reader logs is held back during the run, so that its last error can become part of the
 * message before the held log is released or discarded. The dropped parts and kept file properties
 * stay in members until the next load() resets them.
 */
#include "platform/algo/FileLoader.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/core/HeldLog.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace Revududu::IO
{
namespace
{
/// The first reason a reader of the file's extension gives for refusing it, or empty.
std::string loadRefusal(const std::string& path)
{
    for (const AlgorithmFactory* factory : FactoryRegistry::get().algorithmFactories())
        for (const AlgorithmFactory::Descriptor* descriptor : factory->ioAlgorithmDescriptors())
        {
            // The result may be null or an algorithm in write mode; both are passed over.
            // Descriptors are tried in registration order, and the first reader with a reason ends
            // the search.
            const std::unique_ptr<IoAlgorithm> reader = factory->instantiateIoAlgorithm(descriptor->identifier, DataList());
            if (reader && reader->ioMode() == IoAlgorithm::IoMode::Read)
                if (std::string refusal = reader->loadRefusal(path); !refusal.empty())
                    return refusal;
        }
    return {};
}
}    // namespace

std::optional<OwningDataList> FileLoader::load(const std::string& path, int flags, Progress* progress)
{
    // Lets each failing exit record its reason and return in one statement: for a missing "a.stl"
    // the message is "cannot open a.stl: no such file".
    const auto fail = [&](std::string reason) -> std::optional<OwningDataList> {
        m_errorMessage = fmt::format("cannot open {}: {}", path, reason);
        return std::nullopt;
    };
    m_errorMessage.clear();
    m_dropped.clear();
    m_keptFileProperties.reset();
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined is refused here
    // like a missing one, and so is a directory.
    if (!std::filesystem::is_regular_file(path, ec))
        return fail("no such file");
    const std::vector<const AlgorithmFactory::Descriptor*> loaders =
        FactoryRegistry::get().compatibleIoDescriptors(path);
    if (loaders.empty())
    {
        if (std::string refusal = loadRefusal(path); !refusal.empty())
            return fail(std::move(refusal));
        const std::string extension = std::filesystem::path(path).extension().string();
        return fail(fmt::format("no loader for {} yet", extension.empty() ? std::string("files without an extension")
                                                                          : fmt::format("\"{}\" files", extension)));
    }
    const AlgorithmFactory::Descriptor& loader = *loaders.front();
    std::unique_ptr<Algorithm> created = loader.creator(DataList());
    // A cast from null gives null, so this one test covers both a creator that returned nothing
    // and an algorithm that is no IoAlgorithm.
    auto* reader = dynamic_cast<IoAlgorithm*>(created.get());
    if (!reader)
        return fail(fmt::format("the loader {} could not be created", loader.identifier));
    reader->setLocation(path);
    reader->setRecoverReadable((flags & RecoverReadable) != 0);
    reader->setProgress(progress);
    // Must exist before compute(), or the reader's errors would not be held for lastError().
    HeldLog log;
    reader->compute();
    std::string refusal;
    OwningDataList read;
    if (reader->status() != Algorithm::Success)
    {
        refusal = log.lastError();
        if (refusal.empty())
            refusal = fmt::format("the loader {} failed with status {}", loader.identifier, reader->status());
        if (const std::string cause = reader->failureCause(); !cause.empty())
            refusal += ": " + cause;
    }
    else
    {
        read = reader->takeOutput();
        m_dropped = reader->droppedOnRead();
        // What it left out says why nothing is left.
        if (read.dataListView().getAll<Data>().empty())
            refusal = m_dropped.empty() ? fmt::format("the loader {} read nothing", loader.identifier)
                                        : fmt::format("none of it can be read: {}", String::joinFirstNamed(m_dropped, "; "));
    }
    // Comes after lastError() has been read. Only a failed load with ReasonOnlyInMessage loses its
    // log; a success still releases the warnings it may have held.
    if (!refusal.empty() && (flags & ReasonOnlyInMessage))
        log.discard();
    else
        log.release();
    if (!refusal.empty())
    {
        m_dropped.clear();
        return fail(std::move(refusal));
    }
    m_keptFileProperties = reader->takeKeptFileProperties();
    return read;
}
}    // namespace Revududu::IO
