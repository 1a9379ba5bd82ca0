// A damaged collection archive: refused with the format's error, or, when the import recovers
// what it can read, opened without the damaged parts, each named in one line.
#include "platform/core/ScopedLogCapture.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The archive at the path with the 32-bit field of the entry's local and central headers that
/// lies `localOffset` bytes into the local one changed by `change`: a damaged CRC (14) or
/// declared size (22), as a flipped bit on a disk or in a transfer leaves.
void changeHeadersOf(const std::string& archive, const std::string& entry, std::size_t localOffset,
                     const std::function<std::uint32_t(std::uint32_t)>& change)
{
    std::string bytes = fileContent(archive);
    const auto number = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return value;
    };
    int changed = 0;
    // Local headers hold the name 30 bytes in, central ones 46, and their fields 2 bytes further.
    for (const auto& [signature, fieldAt, nameAt] : {std::tuple{std::string("PK\3\4"), localOffset, 30u},
                                                     std::tuple{std::string("PK\1\2"), localOffset + 2, 46u}})
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
            if (at + nameAt <= bytes.size() && bytes.compare(at + nameAt, entry.size(), entry) == 0 &&
                number(at + nameAt - (signature[2] == 3 ? 4 : 18), 2) == entry.size())
            {
                const std::uint32_t value = change(number(at + fieldAt, 4));
                for (std::size_t i = 0; i < 4; ++i)
                    bytes[at + fieldAt + i] = char(value >> (8 * i));
                ++changed;
            }
    ASSERT_EQ(changed, 2) << entry;
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

using ASCIoArchiveRecoveryTest = ArchiveFolderTest;
}    // namespace

// Without recovery the import stays as the format says: the first damage refuses the archive
// with the format's error. Recovering, it opens the rest and names each part it leaves out, the
// reason included, and logs no error: the host's line is the one the user reads.
TEST_F(ASCIoArchiveRecoveryTest, ADamagedArchiveOpensInPartOnlyWhenTheImportRecovers)
{
    GenericASC collection;
    auto spleen = std::make_unique<GenericAnatomicalStructure>("Spleen");
    spleen->meshes().set("capsule", tetrahedron("capsule", {0, 0, 0}));
    auto l1 = std::make_unique<GenericAnatomicalStructure>("L1");
    l1->meshes().set("body", tetrahedron("body", {20, 0, 0}));
    l1->images().set("ct", countingImages(3, 0, Eigen::Matrix4d::Identity()));
    collection.addAnatomicalStructure(std::move(spleen));
    collection.addAnatomicalStructure(std::move(l1));
    const std::string intact = path("intact.zip");
    ASSERT_EQ(exportCollection(collection, intact), Algorithm::Success);
    std::string kidney = entryText(intact, "Spleen/metadata.json");
    kidney.replace(kidney.find("\"identifier\": \"Spleen\""), 22, "\"identifier\": \"Kidney\"");
    const std::string archive = path("damaged.zip");
    const std::string in = archive + "/";
    // The root metadata with its matrix to world replaced by the text given.
    const auto rootWithMatrix = [root = entryText(intact, "metadata.json")](const std::string& matrix) {
        const std::size_t start = root.find('"', root.find("\"matrixToWorld\":") + 16) + 1;
        return root.substr(0, start) + matrix + root.substr(root.find('"', start));
    };
    const std::string planted = "../../../../tmp/evil.json";
    const std::string namedOtherwise = "its local header gives another name, \"" + planted + "\"";

    struct Case
    {
        const char* what;
        std::map<std::string, std::optional<std::string>> changes;
        const char* brokenChecksum;    // an entry whose CRC is wrong, or null
        const char* understated;       // an entry that declares a byte less than it holds, or null
        std::string error;             // the import's, without recovery
        std::vector<std::string> dropped;
        std::vector<std::string> identifiers;
        std::vector<std::string> meshesOfL1;
        const char* renamed = nullptr;    // an entry whose local header gives another name, or null
    };
    const Case cases[] = {
        {"a stray folder with a file", {{"docs/readme.txt", "notes"}}, nullptr, nullptr, "No metadata in: " + in + "docs",
         {"structure folder \"docs\": it holds no metadata.json"}, {"Spleen", "L1"}, {"body"}},
        {"an empty stray folder", {{"thumbnails/", ""}}, nullptr, nullptr, "No metadata in: " + in + "thumbnails",
         {"structure folder \"thumbnails\": it holds no metadata.json"}, {"Spleen", "L1"}, {"body"}},
        {"a structure folder without its metadata", {{"Spleen/metadata.json", std::nullopt}}, nullptr, nullptr,
         "No metadata in: " + in + "Spleen", {"structure folder \"Spleen\": it holds no metadata.json"}, {"L1"},
         {"body"}},
        {"structure metadata that is no JSON", {{"Spleen/metadata.json", "{"}}, nullptr, nullptr,
         "Issue reading metadata: " + in + "Spleen/metadata.json",
         {"structure folder \"Spleen\": its metadata.json cannot be read: parse error at line 1, column 2: syntax "
          "error while parsing object key - unexpected end of input; expected string literal"},
         {"L1"}, {"body"}},
        // Spleen has no image sets: recovering, their step has nothing to leave out.
        {"a structure folder named apart from its structure", {{"Spleen/metadata.json", kidney}}, nullptr, nullptr,
         "Issue reading mesh. No AS with identifier: Spleen",
         {"the meshes of structure folder \"Spleen\": no structure has the identifier \"Spleen\""}, {"Kidney", "L1"},
         {"body"}},
        {"a CRC error in a mesh", {}, "L1/body.stl", nullptr, "Issue reading mesh: " + in + "L1/body.stl",
         {"mesh \"body\" of structure \"L1\": its file " + in + "L1/body.stl cannot be read: CRC error"},
         {"Spleen", "L1"}, {}},
        {"a corrupt STL file", {{"L1/body.stl", "solid broken\nfacet"}}, nullptr, nullptr,
         "Issue reading mesh: " + in + "L1/body.stl",
         {"mesh \"body\" of structure \"L1\": its file " + in +
          "L1/body.stl cannot be read: ASCII STL: \"normal\" expected in facet 0"},
         {"Spleen", "L1"}, {}},
        {"a corrupt NIfTI file", {{"L1/ct.nii", std::string(400, 'x')}}, nullptr, nullptr,
         "Issue reading image: " + in + "L1/ct.nii",
         {"image set \"ct\" of structure \"L1\": its file " + in +
          "L1/ct.nii cannot be read: it is no NIfTI-1 file: it is not a NIfTI-1 file (sizeof_hdr is not 348)"},
         {"Spleen", "L1"}, {"body"}},
        // Not inflated past the byte it understates: it is left out, and the rest is read.
        {"an image file that inflates past the size it declares", {}, nullptr, "L1/ct.nii",
         "Refusing to extract entry \"L1/ct.nii\" of zip archive " + archive + ": it inflates to more than the " +
             std::to_string(entryText(intact, "L1/ct.nii").size() - 1) + " bytes the archive declares",
         {"image set \"ct\" of structure \"L1\": its file " + in + "L1/ct.nii cannot be read: it inflates to more than the " +
          std::to_string(entryText(intact, "L1/ct.nii").size() - 1) + " bytes the archive declares"},
         {"Spleen", "L1"}, {"body"}},
        // Tools read the entry under either name, or refuse the archive.
        {"a mesh whose local header names it otherwise", {}, nullptr, nullptr,
         "Refusing to extract entry \"L1/body.stl\" of zip archive " + archive + ": " + namedOtherwise,
         {"mesh \"body\" of structure \"L1\": its file " + in + "L1/body.stl cannot be read: " + namedOtherwise},
         {"Spleen", "L1"}, {}, "L1/body.stl"},
        {"an entry the import does not read, its local header naming it otherwise", {{"L1/notes.json", "{}"}},
         nullptr, nullptr, "Refusing to extract entry \"L1/notes.json\" of zip archive " + archive + ": " + namedOtherwise,
         {"entry \"L1/notes.json\": " + namedOtherwise}, {"Spleen", "L1"}, {"body"}, "L1/notes.json"},
        // Taken for the identity, it would move every structure.
        {"a collection matrix with a bad token", {{"metadata.json", rootWithMatrix("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 x")}},
         nullptr, nullptr, "Issue reading global metadata: " + in + "metadata.json",
         {"the collection's matrix to world: its \"matrixToWorld\" in " + in + "metadata.json cannot be read"},
         {"Spleen", "L1"}, {"body"}},
        {"a collection matrix of 6 numbers", {{"metadata.json", rootWithMatrix("1 0 0 0 1 0")}}, nullptr, nullptr,
         "Issue reading global metadata: " + in + "metadata.json",
         {"the collection's matrix to world: its \"matrixToWorld\" in " + in + "metadata.json cannot be read"},
         {"Spleen", "L1"}, {"body"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RawEntry> entries = entriesWith(intact, c.changes);
        for (RawEntry& entry : entries)
            if (c.renamed && entry.name == c.renamed)
                entry.localName = planted;
        if (c.renamed)
            ASSERT_TRUE(SampleData::makeStoredArchive(archive, entries));
        else
            writeRawArchive(archive, entries);
        if (c.brokenChecksum)
            changeHeadersOf(archive, c.brokenChecksum, 14, [](std::uint32_t crc) { return ~crc; });
        if (c.understated)
            changeHeadersOf(archive, c.understated, 22, [](std::uint32_t size) { return size - 1; });
        for (const bool recover : {false, true})
        {
            SCOPED_TRACE(recover ? "recovering" : "not recovering");
            ASCIoAlgorithm importer;
            importer.setLocation(archive);
            importer.setRecoverReadable(recover);
            ScopedLogCapture log;
            importer.compute();
            OwningDataList output = importer.takeOutput();
            std::vector<std::string> errors;
            // The import's, and the archive's where it stops the extraction.
            for (const Log::Message& m : log.messages(Log::Error))
                if (m.category == ASCIoAlgorithm::logCategory || m.category == "Compression.Zip")
                    errors.push_back(m.text);
            if (!recover)
            {
                EXPECT_EQ(importer.status(), Algorithm::Error);
                EXPECT_TRUE(output.empty());
                EXPECT_EQ(errors, std::vector<std::string>{c.error});
                continue;
            }
            EXPECT_EQ(importer.status(), Algorithm::Success);
            EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
            // What it cannot read is not missing as well.
            EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
            EXPECT_EQ(importer.droppedOnRead(), c.dropped);
            ASSERT_EQ(output.size(), 1u);
            const auto* read = dynamic_cast<AnatomicalStructureCollection*>(output[0]);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(identifiers(*read), c.identifiers);
            const AnatomicalStructure* readL1 = read->anatomicalStructureByIdentifier("L1");
            ASSERT_NE(readL1, nullptr);
            std::vector<std::string> meshes;
            for (const auto& [key, entry] : readL1->meshes())
                meshes.push_back(key);
            EXPECT_EQ(meshes, c.meshesOfL1);
        }
    }
}
