// The curves over the items of one group: the members of one object of a structure's metadata in
// an archive (in ascending, descending and random order of their names, and named to share one
// hash under std::hash, as a file aiming at the name index would name them), the parameters a
// structure of a container file keeps unread, the folders an archive's "asOrder" names and the
// attributes of a mesh. An open, save, export or import costs about the same time per item,
// however many the group holds.
#include "bench/io/BenchArchives.h"
#include "bench/io/BenchCollections.h"
#include "io/GenericASCRevududuFilePlugin.h"
#include "io/NestedRevududuFile.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"
#include "tests/support/NamesSharingOneHash.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>

using namespace Revududu;

namespace
{
std::string fileIn(const Filesystem::TemporaryDirectory& folder, const char* name)
{
    return (folder.path() / name).string();
}

/// Zero-padded, so that the byte order of the names is their numeric order.
std::string itemName(const char* prefix, int i)
{
    return fmt::format("{}{:06}", prefix, i);
}

/// Exports the collection to `location` and writes the archive again with each entry's text
/// passed through `edit` (given the entry's name): how another writer's archive differs.
bool exportEdited(const AnatomicalStructureCollection& collection, const std::string& location,
                  const std::function<void(const std::string& entry, std::string& text)>& edit)
{
    const std::string exported = location + ".exported.zip";
    if (!Bench::exportTo(collection, exported))
        return false;
    const Compression::zip::ZipArchive archive(exported, Compression::zip::ZipArchive::OpenExisting);
    std::ofstream out(location, std::ios::binary | std::ios::trunc);
    Compression::zip::ZipStreamWriter writer(out);
    for (const std::string& name : archive.entryNames())
    {
        const ByteBuffer bytes = archive.extractSingle(name).value();
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        edit(name, text);
        if (!writer.beginEntry(name) || !writer.entry().write(text.data(), std::streamsize(text.size())))
            return false;
    }
    return writer.finish() && out.flush();
}

enum class MemberNames
{
    Ascending,
    Descending,
    Random,
    /// Of 16 bytes, sharing one std::hash, in the order made.
    SharingOneHash
};

/// `count` member names as given.
std::vector<std::string> memberNames(int count, MemberNames given)
{
    if (given == MemberNames::SharingOneHash)
        return Testing::namesSharingOneStdHash(std::size_t(count));
    std::vector<int> numbers(std::size_t(count), 0);
    std::iota(numbers.begin(), numbers.end(), 0);
    if (given == MemberNames::Descending)
        std::reverse(numbers.begin(), numbers.end());
    else if (given == MemberNames::Random)
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    std::vector<std::string> names;
    for (const int i : numbers)
        names.push_back(itemName("member", i));
    return names;
}

// A structure's metadata holding the members named as given, as another tool may write them.
void BM_ArchiveImportOfObjectMembers(benchmark::State& state, MemberNames given)
{
    Filesystem::TemporaryDirectory folder;
    std::string members;
    for (const std::string& name : memberNames(int(state.range(0)), given))
        members += fmt::format("\"{}\": \"v\", ", name);
    const std::string archive = fileIn(folder, "members.zip");
    if (!exportEdited(*Bench::smallMeshesCollectionOf(1), archive, [&](const std::string& entry, std::string& text) {
            if (entry == "S0/metadata.json")
                text.insert(text.find('{') + 1, members);
        }))
        return state.SkipWithError("the archive could not be written");
    Bench::timePerItem(state, "per_member", "the import failed", [&] { return Bench::importFrom(archive); });
}

/// A collection whose one structure keeps `count` parameters unread: its group in the collection
/// block holds them besides what the structure's reader takes, as a newer writer's would.
std::unique_ptr<GenericASC> collectionKeepingParameters(int count)
{
    GenericASCRevududuFilePlugin plugin;
    std::ostringstream written;
    if (!plugin.save(Bench::smallMeshesCollectionOf(1).get(), written, nullptr))
        return nullptr;
    std::istringstream in(written.str());
    std::optional<NestedRevududuFile::Content> content = NestedRevududuFile::read(in);
    Properties* group = content && content->properties ? content->properties->subProperties("as_0") : nullptr;
    if (!group)
        return nullptr;
    for (int i = 0; i < count; ++i)
        group->setParam(itemName("peer", i), i);
    std::ostringstream edited;
    if (!NestedRevududuFile::write(content->data.dataListView(), *content->properties, edited))
        return nullptr;
    std::unique_ptr<Data> read(plugin.loadInstance(GenericASCRevududuFilePlugin::blockType, 0));
    std::istringstream editedIn(edited.str());
    if (!plugin.load(GenericASCRevududuFilePlugin::blockType, read.get(), editedIn, nullptr))
        return nullptr;
    return std::unique_ptr<GenericASC>(dynamic_cast<GenericASC*>(read.release()));
}

void BM_CollectionFileOpenOfKeptParameters(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const std::string file = fileIn(folder, "kept.brx");
    const std::unique_ptr<GenericASC> collection = collectionKeepingParameters(int(state.range(0)));
    if (!collection || !RevududuFile(file).save(DataList{collection.get()}))
        return state.SkipWithError("the file could not be written");
    Bench::timePerItem(state, "per_parameter", "the collection did not load", [&] {
        std::optional<OwningDataList> loaded = RevududuFile(file).load();
        return loaded && loaded->size() == 1;
    });
}

void BM_CollectionFileSaveOfKeptParameters(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const std::unique_ptr<GenericASC> collection = collectionKeepingParameters(int(state.range(0)));
    if (!collection)
        return state.SkipWithError("the collection could not be made");
    Bench::timePerItem(state, "per_parameter", "the save failed", [&] {
        return RevududuFile(fileIn(folder, "kept.brx")).save(DataList{collection.get()});
    });
}

// An "asOrder" naming folders the archive lacks, besides the one it holds, each twice: the
// import names each missing one once, and each given again once.
void BM_ArchiveImportOfOrderNames(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    std::vector<std::string> names{"S0"};
    for (int i = 0; i < int(state.range(0)); ++i)
        names.insert(names.end(), 2, itemName("missing", i));
    const std::string archive = fileIn(folder, "order.zip");
    bool edited = true;
    if (!exportEdited(*Bench::smallMeshesCollectionOf(1), archive, [&](const std::string& entry, std::string& text) {
            if (entry != "metadata.json")
                return;
            Utils::Expected<Properties, std::string> root = PropertiesIO::readJSON(text);
            edited = root.hasValue();
            if (!edited)
                return;
            root.value().setParam("asOrder", names);
            text = PropertiesIO::toJSONString(root.value()).value_or("");
        }) ||
        !edited)
        return state.SkipWithError("the archive could not be written");
    Bench::timePerItem(state, "per_name", "the import failed", [&] { return Bench::importFrom(archive); });
}

/// A collection of one structure holding one small mesh with `count` attributes.
std::unique_ptr<GenericASC> meshWithAttributes(int count)
{
    return Bench::collectionOfStructures(1, [count](AnatomicalStructure& structure, int) {
        structure.meshes().set("mesh", Bench::gridMesh("mesh", 0, 10))->modify([count](Properties& attributes) {
            for (int i = 0; i < count; ++i)
                attributes.setParam(itemName("attribute", i), i);
        });
    });
}

void BM_ArchiveExportOfMeshAttributes(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const std::unique_ptr<GenericASC> collection = meshWithAttributes(int(state.range(0)));
    Bench::timePerItem(state, "per_attribute", "the export failed",
                       [&] { return Bench::exportTo(*collection, fileIn(folder, "attributes.zip")); });
}

void BM_ArchiveImportOfMeshAttributes(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const std::string archive = fileIn(folder, "attributes.zip");
    if (!Bench::exportTo(*meshWithAttributes(int(state.range(0))), archive))
        return state.SkipWithError("the export failed");
    Bench::timePerItem(state, "per_attribute", "the import failed", [&] { return Bench::importFrom(archive); });
}

/// 1 000 to 100 000 items in one group, whose time per item is set against that of 1 000; 20 in
/// the brief run of the test suite.
void itemCounts(benchmark::internal::Benchmark* b)
{
    if (Bench::smokeRun())
        b->Arg(20);
    else
        b->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ArchiveImportOfObjectMembers, ascending, MemberNames::Ascending)->Apply(itemCounts);
BENCHMARK_CAPTURE(BM_ArchiveImportOfObjectMembers, descending, MemberNames::Descending)->Apply(itemCounts);
BENCHMARK_CAPTURE(BM_ArchiveImportOfObjectMembers, random, MemberNames::Random)->Apply(itemCounts);
BENCHMARK_CAPTURE(BM_ArchiveImportOfObjectMembers, sharingOneHash, MemberNames::SharingOneHash)->Apply(itemCounts);
BENCHMARK(BM_CollectionFileOpenOfKeptParameters)->Apply(itemCounts);
BENCHMARK(BM_CollectionFileSaveOfKeptParameters)->Apply(itemCounts);
BENCHMARK(BM_ArchiveImportOfOrderNames)->Apply(itemCounts);
BENCHMARK(BM_ArchiveExportOfMeshAttributes)->Apply(itemCounts);
BENCHMARK(BM_ArchiveImportOfMeshAttributes)->Apply(itemCounts);
}    // namespace
