/*
 * Fills a folder with archives in stages: sample collections exported by ASCIoAlgorithm, tables of
 * entries that libzip writes, and archives put together byte by byte. The tables give a file name
 * and its entries, which share a few JSON, STL and gzip constants. The last archives are laid out
 * from storedArchiveParts() and the end-record helpers, so their offsets depend on the order in
 * which the parts are streamed. A step that reports failure ends the run, and the files written
 * before it stay in the folder.
 */
#include "tools/sampledata/SampleArchives.h"

#include "io/ASCIoAlgorithm.h"
#include "tools/sampledata/RawArchive.h"
#include "tools/sampledata/SampleCollections.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Revududu::SampleData
{
namespace
{
// "asOrder" names L1, which is also the identifier in `structure` and the folder used by the
// entries below, so a new name has to be given in all of them.
const char* const root = R"({"version": "1.0", "name": "seed", "serializationID": "revududu.GenericASC",
"matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "asOrder": ["L1"]})";
// Declares one mesh, "body", for which small.zip and unicode-path.zip bring an L1/body.stl.
const char* const structure = R"({"serializationID": "revududu.GenericAnatomicalStructure",
"matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
"Configuration": {"parameters": {"identifier": "L1"}}, "Meshes": {"body": {"name": "body"}}})";
// One facet in STL's text form, its corners running counter-clockwise seen from +z, as its normal
// says.
const char* const triangle = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                             "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
/// The gzip stream of nothing: an image entry that the NIfTI reader inflates, to no header.
const std::string emptyGzip("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20);
}    // namespace

bool writeArchiveSeeds(const std::string& folder)
{
    // An existing folder is fine; one that cannot be made throws instead of returning false.
    std::filesystem::create_directories(folder);
    for (auto& [name, collection] : sampleCollections())
    {
        // The location must be set before compute(), and the status is read after it. The sample's
        // extension is replaced, so sample-spine.brx is exported as sample-spine.zip.
        ASCIoAlgorithm exporter(*collection);
        exporter.setLocation((std::filesystem::path(folder) / std::filesystem::path(name).replace_extension(".zip")).string());
        exporter.compute();
        if (exporter.status() != Algorithm::Success)
            return false;
    }
    // A third value in an entry makes it a link: in link-entry.zip, L1 points at /tmp, and the
    // next entry's path leads through it. In dot-entry.zip, "./metadata.json" names the same path
    // as the first entry but is another string, so libzip does not take it for a repeated name.
    const std::vector<std::pair<std::string, std::vector<RawEntry>>> archives = {
        {"small.zip", {{"metadata.json", root}, {"L1/metadata.json", structure}, {"L1/body.stl", triangle}}},
        {"parent-entry.zip", {{"metadata.json", root}, {"L1/../../escaped.json", "{}"}}},
        {"absolute-entry.zip", {{"metadata.json", root}, {"/tmp/escaped.json", "{}"}}},
        {"link-entry.zip", {{"metadata.json", root}, {"L1", "/tmp", true}, {"L1/metadata.json", structure}}},
        {"dot-entry.zip", {{"metadata.json", root}, {"./metadata.json", root}, {"L1/metadata.json", structure}}},
        {"gzip-image.zip", {{"metadata.json", root}, {"L1/metadata.json", structure}, {"L1/ct.nii", emptyGzip}}},
        {"bad-json.zip", {{"metadata.json", "{\"version\": \"1.0\", "}, {"L1/metadata.json", "[}"}}},
        {"wrong-version.zip", {{"metadata.json", R"({"version": "1.1", "serializationID": "revududu.GenericASC"})"}}},
        {"folder-outside.zip", {{"metadata.json", R"({"version": "1.0", "serializationID": "revududu.GenericASC",
"asOrder": ["..", ".", "/", "L1"]})"}, {"L1/metadata.json", structure}}},
    };
    for (const auto& [name, entries] : archives)
        if (!makeRawArchive((std::filesystem::path(folder) / name).string(), entries))
            return false;
    // Names that tools read otherwise than libzip does.
    const std::vector<std::pair<std::string, std::vector<RawEntry>>> storedArchives = {
        {"nul-name.zip",
         {{"metadata.json", root}, {std::string("metadata.json\0x", 15), "{"}, {"L1/metadata.json", structure}}},
        {"local-name.zip",
         {{"metadata.json", root}, {"L1/metadata.json", structure, false, std::nullopt, "../L1/metadata.json"}}},
        {"cp437-name.zip",
         {{"metadata.json", root},
          {.name = "\x82/metadata.json", .content = structure, .madeBy = 0},
          {"é/metadata.json", structure}}},
        {"unicode-path.zip",
         {{"metadata.json", root},
          {.name = "?/metadata.json",
           .content = structure,
           .madeBy = 0,
           .extraFields = unicodePathField("?/metadata.json", "L1/metadata.json")},
          {.name = "L1/body.stl", .content = triangle, .utf8Flag = false}}},
        {"control-name.zip",
         {{"metadata.json", root},
          {.name = "L1/metadata.json", .content = structure, .utf8Flag = true, .comment = "\x1b[31m"},
          {.name = "L1/b\x1b\a.stl", .content = triangle, .utf8Flag = true}}},
    };
    // These rows need makeStoredArchive(), as each uses something that makeRawArchive() turns
    // down: a NUL in a name or one of the fields on how a name is stored. The length 15 in the
    // first row counts "metadata.json", the NUL and the "x"; without it the string would end at
    // the NUL.
    for (const auto& [name, entries] : storedArchives)
        if (!makeStoredArchive((std::filesystem::path(folder) / name).string(), entries))
            return false;
    // Archives whose end readers find in different places, and an entry of a method libzip lacks.
    const std::vector<RawEntry> collection = {{"metadata.json", root}, {"L1/metadata.json", structure}};
    // Empty of structures only: it has the root metadata, whose "asOrder" still names L1.
    const std::vector<RawEntry> empty = {{"metadata.json", root}};
    // Differs from `collection` in the method number alone; the content is still the plain JSON.
    const std::vector<RawEntry> encrypted = {{"metadata.json", root},
                                             {.name = "L1/metadata.json", .content = structure, .method = 99}};
    const auto at = [&folder](const char* name) { return (std::filesystem::path(folder) / name).string(); };
    // Two Zip64 end records, the locator's placing the collection and the one before it nothing.
    const StoredArchiveParts parts = storedArchiveParts(collection);
    // Adds exactly two records, one for each entry of `collection`; an entry added there needs its
    // record here and a higher count in the end records below.
    const std::string directory = parts.records[0] + parts.records[1];
    // The first Zip64 end record starts right after the directory. The locator gets this offset,
    // although the empty record lies directly before it, and the end record's fields of all ones
    // send a reader to the Zip64 one.
    const std::uint64_t zip64At = parts.entries.size() + directory.size();
    std::ofstream(at("zip64-twice.zip"), std::ios::binary)
        << parts.entries << directory << zip64EndRecord(2, directory.size(), parts.entries.size())
        << zip64EndRecord(0, 0, 0) << zip64Locator(zip64At) << endRecord(0xffff, 0xffffffff, 0xffffffff);
    // A self-extractor's program before the archive, its offsets not adjusted.
    std::ofstream(at("unadjusted-prefix.zip"), std::ios::binary)
        << std::string(4096, 'x') << parts.entries << directory
        << endRecord(2, std::uint32_t(directory.size()), std::uint32_t(parts.entries.size()));
    // In end-in-comment.zip the true end record counts two entries, and its comment is itself an
    // end record that counts none, which a search backwards from the end of the file meets first.
    return makeArchiveEndingTwice(at("ending-twice.zip"), collection, empty) &&
           makeStoredArchive(at("end-in-comment.zip"), collection, endRecord(0, 0, 0)) &&
           makeStoredArchive(at("aes-entry.zip"), encrypted);
}
}    // namespace Revududu::SampleData
