#pragma once

// A collection exported to an archive by the host and reopened by the host and by Python's
// zipfile: what each reads, and the first difference between them and the collection. Free of
// GoogleTest, for the fuzz harness.
#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/ZipArchive.h"
#include "tests/support/ZipfileReader.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// The entries of an archive as the host's zip reader lists them, in archive order; none when it
/// refuses the archive, `why` then saying why.
inline std::optional<std::vector<ListedEntry>> entriesAsTheHostReadsThem(const std::string& archive, std::string& why)
{
    const Compression::zip::ZipArchive zip(archive, Compression::zip::ZipArchive::OpenExisting);
    if (!zip.isOpen())
    {
        why = zip.openError();
        return std::nullopt;
    }
    std::vector<ListedEntry> entries;
    for (const std::string& name : zip.entryNames())
    {
        const auto bytes = zip.extractSingle(name);
        if (!bytes)
        {
            why = bytes.error().message;
            return std::nullopt;
        }
        entries.push_back({name, std::string(bytes.value().begin(), bytes.value().end())});
    }
    return entries;
}

/// The first difference between two collections in what an archive carries of them: the
/// collection's name and metadata, its structures' identifiers in order and metadata, their meshes'
/// keys, names and metadata; empty when there is none.
inline std::string collectionDifference(const AnatomicalStructureCollection& written,
                                        const AnatomicalStructureCollection& read)
{
    if (read.name() != written.name())
        return fmt::format("the collection's name reads {:?}, not {:?}", read.name(), written.name());
    if (!(read.attributes() == written.attributes()))
        return "the collection's metadata differs";
    if (read.size() != written.size())
        return fmt::format("{} structures read, not {}", read.size(), written.size());
    for (int i = 0; i < written.size(); ++i)
    {
        const AnatomicalStructure& a = *written.anatomicalStructure(i);
        const AnatomicalStructure& b = *read.anatomicalStructure(i);
        if (b.identifier() != a.identifier())
            return fmt::format("structure {} reads as {:?}, not {:?}", i, b.identifier(), a.identifier());
        if (!(b.attributes() == a.attributes()))
            return fmt::format("the metadata of structure {:?} differs", a.identifier());
        if (b.meshes().size() != a.meshes().size())
            return fmt::format("structure {:?} has {} meshes, not {}", a.identifier(), b.meshes().size(),
                               a.meshes().size());
        for (const auto& [key, entry] : a.meshes())
        {
            if (!b.meshes().has(key))
                return fmt::format("structure {:?} lacks mesh {:?}", a.identifier(), key);
            if (b.meshes()[key].value()->name() != entry.value()->name() ||
                !(b.meshes()[key].attributes() == entry.attributes()))
                return fmt::format("mesh {:?} of structure {:?} differs", key, a.identifier());
        }
    }
    return {};
}

/// Exports the collection to the location (an archive or a container file): the export's status.
inline int exportedTo(const AnatomicalStructureCollection& collection, const std::string& location)
{
    ASCIoAlgorithm exporter(collection);
    exporter.setLocation(location);
    exporter.compute();
    return exporter.status();
}

/// The collection imported from the location, or null when the import fails.
inline std::unique_ptr<AnatomicalStructureCollection> importedFrom(const std::string& location)
{
    ASCIoAlgorithm importer;
    importer.setLocation(location);
    importer.compute();
    OwningDataList output = importer.takeOutput();
    if (importer.status() != Algorithm::Success || output.size() != 1)
        return nullptr;
    std::unique_ptr<Data> data = output.take(0);
    auto* collection = dynamic_cast<AnatomicalStructureCollection*>(data.get());
    if (!collection)
        return nullptr;
    static_cast<void>(data.release());
    return std::unique_ptr<AnatomicalStructureCollection>(collection);
}

/// Exports the collection to the archive with the host, reopens it with the host's zip reader, with
/// Python's zipfile and with the host's import, and says what differs: the first difference
/// between the entries as the two readers list them, or between the collection and the one
/// imported; empty when everything is equal.
inline std::string archiveRoundTripDifference(const AnatomicalStructureCollection& collection,
                                              const std::string& archive, ZipfileReader& zipfile)
{
    if (const int status = exportedTo(collection, archive); status != Algorithm::Success)
        return fmt::format("the export fails with status {}", status);
    std::string hostRefusal;
    const auto host = entriesAsTheHostReadsThem(archive, hostRefusal);
    if (!host)
        return "the host refuses its export: " + hostRefusal;
    std::string zipfileRefusal;
    const auto python = zipfile.read(archive, zipfileRefusal);
    if (!python)
        return "zipfile refuses the export: " + zipfileRefusal;
    if (python->size() != host->size())
        return fmt::format("zipfile reads {} entries, the host {}", python->size(), host->size());
    for (std::size_t i = 0; i < host->size(); ++i)
        if ((*python)[i] != (*host)[i])
            return fmt::format("entry {} reads as {:?} in zipfile and as {:?} in the host", i, (*python)[i].name,
                               (*host)[i].name);
    const std::unique_ptr<AnatomicalStructureCollection> read = importedFrom(archive);
    if (!read)
        return "the import of the export fails";
    return collectionDifference(collection, *read);
}
}    // namespace Revududu::Testing
