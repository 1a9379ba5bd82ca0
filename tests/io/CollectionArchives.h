#pragma once

#include "io/ASCIoAlgorithm.h"
#include "platform/core/Filesystem.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"
#include "tests/io/CollectionFiles.h"
#include "tools/sampledata/RawArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Liver, holding the meshes a and b, then Spleen, holding nothing: the smallest collection
/// whose archive shows the layout.
inline std::unique_ptr<GenericASC> liverAndSpleen()
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("Organs");
    auto liver = std::make_unique<GenericAnatomicalStructure>("Liver");
    liver->meshes().set("a", tetrahedron("mesh a", {0, 0, 0}));
    liver->meshes().set("b", tetrahedron("mesh b", {20, 0, 0}));
    collection->addAnatomicalStructure(std::move(liver));
    collection->addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("Spleen"));
    return collection;
}

/// A test with the plug-in loaded and a folder of its own for the archives it writes.
struct ArchiveFolderTest : ::testing::Test
{
    void SetUp() override { initialisePlugin(); }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    Filesystem::TemporaryDirectory folder;
};

/// The kinds of objects an export or import takes along.
struct Included
{
    bool meshes = true;
    bool images = true;
};

/// Runs an exporter of the collection to the location; its status.
inline int exportCollection(const AnatomicalStructureCollection& collection, const std::string& location,
                            Included included = {}, Progress* progress = nullptr)
{
    ASCIoAlgorithm exporter(collection);
    exporter.setLocation(location);
    exporter.includeMeshes.setValue(included.meshes);
    exporter.includeImages.setValue(included.images);
    exporter.setProgress(progress);
    exporter.compute();
    EXPECT_TRUE(exporter.takeOutput().empty());
    return exporter.status();
}

/// What an import gave: its status and the collection, when there is one.
struct Imported
{
    int status = Algorithm::Unknown;
    std::unique_ptr<AnatomicalStructureCollection> collection;
};

inline Imported importCollection(const std::string& location, Included included = {}, Progress* progress = nullptr)
{
    ASCIoAlgorithm importer;
    importer.setLocation(location);
    importer.includeMeshes.setValue(included.meshes);
    importer.includeImages.setValue(included.images);
    importer.setProgress(progress);
    importer.compute();
    Imported result{importer.status(), nullptr};
    OwningDataList output = importer.takeOutput();
    EXPECT_LE(output.size(), 1u);
    if (!output.empty())
        result.collection.reset(dynamic_cast<AnatomicalStructureCollection*>(output.take(0).release()));
    EXPECT_TRUE(importer.takeOutput().empty()) << "the result is handed over once";
    return result;
}

/// The entry names of an archive, sorted.
inline std::vector<std::string> entriesOf(const std::string& archivePath)
{
    std::vector<std::string> names =
        Compression::zip::ZipArchive(archivePath, Compression::zip::ZipArchive::OpenExisting).entryNames();
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string entryText(const std::string& archivePath, const std::string& entry)
{
    const auto bytes =
        Compression::zip::ZipArchive(archivePath, Compression::zip::ZipArchive::OpenExisting).extractSingle(entry);
    return bytes ? std::string(bytes.value().begin(), bytes.value().end()) : std::string();
}

/// Points the system's temporary folder somewhere else while it lives.
struct TemporaryFolderOverride
{
    explicit TemporaryFolderOverride(const std::string& folder)
    {
        if (const char* value = std::getenv("TMPDIR"))
            previous = value;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride()
    {
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::optional<std::string> previous;
};

using SampleData::RawEntry;

/// Writes an archive holding exactly these entries, in order, with libzip alone.
inline void writeRawArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    ASSERT_TRUE(SampleData::makeRawArchive(path, entries)) << path;
}

/// Writes an archive of these entries, in order, as it streams them: entries of the same name
/// too, which libzip refuses to write; `first` writes entries of its own before them.
inline void writeStreamedArchive(const std::string& path, const std::vector<RawEntry>& entries,
                                 const std::function<void(Compression::zip::ZipStreamWriter&)>& first = {})
{
    std::ofstream out(path, std::ios::binary);
    Compression::zip::ZipStreamWriter writer(out);
    if (first)
        first(writer);
    for (const RawEntry& entry : entries)
        if (writer.beginEntry(entry.name))
            writer.entry() << entry.content;
    ASSERT_TRUE(writer.finish()) << path;
}

/// The entries of an archive, with some replaced (a content), removed (none) or added.
inline std::vector<RawEntry> entriesWith(const std::string& archivePath,
                                         const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<RawEntry> entries;
    for (const std::string& name : entriesOf(archivePath))
        if (!changes.count(name))
            entries.push_back({name, entryText(archivePath, name)});
    for (const auto& [name, content] : changes)
        if (content)
            entries.push_back({name, *content});
    return entries;
}
}    // namespace Revududu::Testing
