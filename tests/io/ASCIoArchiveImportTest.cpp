// Collection archives read back: the round trip, the order of structure folders, broken and
// hostile archives, and cancelled imports.
#include "display/ASCDisplayOptions.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/LabelDataComponent.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct ASCIoArchiveImportTest : ::testing::Test
{
    void SetUp() override { initialisePlugin(); }
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    /// The Liver and Spleen archive, its root metadata's "asOrder" replaced by the text given.
    std::vector<RawEntry> organsWithOrder(const std::string& order)
    {
        std::string root = entryText(organs(), "metadata.json");
        const std::size_t start = root.find("\"asOrder\"");
        const std::size_t end = root.find(']', start);
        root.replace(start, end + 1 - start, "\"asOrder\": " + order);
        return entriesWith(organs(), {{"metadata.json", root}});
    }

    std::string organs()
    {
        if (!Filesystem::Path(path("organs.zip")).exists())
        {
            EXPECT_EQ(exportCollection(*liverAndSpleen(), path("organs.zip")), Algorithm::Success);
        }
        return path("organs.zip");
    }

    Filesystem::TemporaryDirectory folder;
};

/// The JSON text of a component list's configuration, or of a tree: equal texts, equal trees,
/// and a readable difference when they differ.
std::string configurationOf(const DataComponentList& components)
{
    Properties tree;
    components.configuration(&tree);
    return PropertiesIO::toJSONString(tree).value_or("(no JSON)");
}

std::string textOf(const Properties& tree)
{
    return PropertiesIO::toJSONString(tree).value_or("(no JSON)");
}

/// World positions of every face corner, face by face.
std::vector<Eigen::Vector3d> worldCorners(const Mesh& mesh)
{
    std::vector<Eigen::Vector3d> corners;
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        for (int v : mesh.faceVertices(f))
            corners.push_back((toWorld * mesh.vertex(v).homogeneous()).head<3>());
    return corners;
}

/// A collection with everything an archive carries and some it does not.
std::unique_ptr<GenericASC> richCollection()
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("rich collection");
    collection->setMatrixToWorld(pose(0.25, {1, -2, 3}), false);
    collection->attributes().setParam("study", std::string("S-17"));
    collection->keypoints()["collection landmark"] = Eigen::Vector3d(1, 2, 3);
    collection->components().getOrCreate<ASCDisplayOptions>().meshAlpha.setValue(0.5);
    // Spleen before L1: the archive keeps the collection's order, not the names'.
    for (const auto& [identifier, offset] : {std::pair{"Spleen", 0.0}, std::pair{"L1", 30.0}})
    {
        auto s = richStructure(identifier, offset);
        Mesh& body = *s->meshes()["body"].value();
        body.setMatrixToWorld(pose(-0.3, {offset, 4, 0}));
        LabelDataComponent labels;
        LabelDataComponent::LabelConfig cortex;
        cortex.name = "cortex";
        cortex.color = Eigen::Vector4d(1, 0, 0, 1);
        labels.setLabelConfig(3, cortex);
        body.components().add(std::make_unique<LabelDataComponent>(labels));
        SharedImageSet& ct = *s->images()["ct"].value();
        ct.setName("ct of " + std::string(identifier));
        ct.elementwiseComponents().add(std::make_unique<LabelDataComponent>(labels));
        s->images()["ct"].modify([](Properties& a) { a.setParam("window", 400); });
        collection->addAnatomicalStructure(std::move(s));
    }
    return collection;
}
}    // namespace

TEST_F(ASCIoArchiveImportTest, RoundTripKeepsWhatTheArchiveCarriesAndNothingElse)
{
    const auto source = richCollection();
    ASSERT_EQ(exportCollection(*source, path("rich.zip")), Algorithm::Success);
    TestProgress progress;
    const Imported imported = importCollection(path("rich.zip"), {.meshes = true, .images = true}, &progress);
    ASSERT_EQ(imported.status, Algorithm::Success);
    ASSERT_NE(imported.collection, nullptr);
    const AnatomicalStructureCollection& read = *imported.collection;
    ASSERT_EQ(progress.records().size(), 1u);
    EXPECT_EQ(progress.records()[0].description, "Importing ASC...");
    EXPECT_EQ(progress.records()[0].currentStep, 5);

    EXPECT_EQ(read.name(), "rich collection");
    EXPECT_EQ(read.serializationID(), source->serializationID());
    EXPECT_TRUE(read.matrixToWorld().isApprox(source->matrixToWorld(), 1e-12));
    EXPECT_EQ(textOf(read.attributes()), textOf(source->attributes()));
    // The display options come back with their parameters. (Their built-in graph rule is
    // written anew from the graph render mode when configured, by the container file too.)
    ASSERT_EQ(read.components().size(), source->components().size());
    const auto* options = read.components().get<ASCDisplayOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(*options == *source->components().get<ASCDisplayOptions>());
    EXPECT_TRUE(read.keypoints().empty());
    ASSERT_EQ(identifiers(read), (std::vector<std::string>{"Spleen", "L1"}));

    for (int i = 0; i < 2; ++i)
    {
        const AnatomicalStructure& a = *source->anatomicalStructure(i);
        const AnatomicalStructure& b = *read.anatomicalStructure(i);
        SCOPED_TRACE(a.identifier());
        EXPECT_EQ(b.serializationID(), a.serializationID());
        EXPECT_TRUE(b.matrixToWorld().isApprox(a.matrixToWorld(), 1e-12));
        EXPECT_EQ(textOf(b.attributes()), textOf(a.attributes()));
        EXPECT_TRUE(b.keypoints().empty() && b.planes().empty() && b.splines().empty() && b.pointClouds().empty() &&
                    b.graphs().empty() && b.deformations().empty());

        ASSERT_TRUE(b.meshes().has("body"));
        const auto& meshA = a.meshes()["body"];
        const auto& meshB = b.meshes()["body"];
        EXPECT_EQ(meshB.value()->name(), meshA.value()->name());
        EXPECT_EQ(textOf(meshB.attributes()), textOf(meshA.attributes()));
        EXPECT_EQ(configurationOf(meshB.value()->components()), configurationOf(meshA.value()->components()));
        const auto cornersA = worldCorners(*meshA.value());
        const auto cornersB = worldCorners(*meshB.value());
        ASSERT_EQ(cornersA.size(), cornersB.size());
        for (std::size_t c = 0; c < cornersA.size(); ++c)
            EXPECT_LT((cornersA[c] - cornersB[c]).norm(), 1e-4) << c;

        ASSERT_TRUE(b.images().has("ct"));
        const auto& setA = *a.images()["ct"].value();
        const auto& setB = *b.images()["ct"].value();
        EXPECT_EQ(setB.name(), setA.name());
        EXPECT_EQ(textOf(b.images()["ct"].attributes()), textOf(a.images()["ct"].attributes()));
        EXPECT_EQ(configurationOf(setB.elementwiseComponents()), configurationOf(setA.elementwiseComponents()));
        ASSERT_EQ(setB.size(), 1);
        EXPECT_TRUE(setB.get(0)->matrixToWorld().isApprox(setA.get(0)->matrixToWorld(), 1e-5));
        const auto* valuesA = static_cast<const float*>(setA.get(0)->mem()->data());
        const auto* valuesB = static_cast<const float*>(setB.get(0)->mem()->data());
        ASSERT_EQ(setB.get(0)->descriptor().pixelType, PixelType::Float);
        for (std::size_t v = 0; v < setA.get(0)->descriptor().numberOfElements(); ++v)
            ASSERT_EQ(valuesB[v], valuesA[v]) << v;
    }

    // Without meshes and images, the structures come back with empty stores.
    const Imported bare = importCollection(path("rich.zip"), {.meshes = false, .images = false});
    ASSERT_NE(bare.collection, nullptr);
    for (const AnatomicalStructure* s : bare.collection->anatomicalStructures())
        EXPECT_TRUE(s->meshes().empty() && s->images().empty());
}

TEST_F(ASCIoArchiveImportTest, FoldersComeInTheRootOrderThenTheOthersByName)
{
    struct Case
    {
        const char* order;
        std::vector<std::string> identifiers;
    };
    const Case cases[] = {
        {"[\"Spleen\", \"Liver\"]", {"Spleen", "Liver"}},
        {"[\"Spleen\"]", {"Spleen", "Liver"}},
        {"[\"Gone\", \"Spleen\", \"..\", \".\", \"../..\", \"/\"]", {"Spleen", "Liver"}},
        {"[]", {"Liver", "Spleen"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.order);
        writeRawArchive(path("order.zip"), organsWithOrder(c.order));
        const Imported imported = importCollection(path("order.zip"));
        ASSERT_EQ(imported.status, Algorithm::Success);
        EXPECT_EQ(identifiers(*imported.collection), c.identifiers);
    }
    // A folder named twice is read twice; the collection takes or refuses the second structure
    // of that identifier as it does with any other.
    writeRawArchive(path("twice.zip"), organsWithOrder("[\"Liver\", \"Liver\"]"));
    EXPECT_EQ(importCollection(path("twice.zip")).status, Algorithm::Success);
}

TEST_F(ASCIoArchiveImportTest, BrokenArchivesFailWithTheirMessage)
{
    const std::string liverMetadata = entryText(organs(), "Liver/metadata.json");
    std::string renamed = liverMetadata;
    renamed.replace(renamed.find("\"Liver\""), 7, "\"Kidney\"");
    struct Case
    {
        const char* what;
        std::map<std::string, std::optional<std::string>> changes;
        bool meshes;
        std::string message;
        std::string inArchive;    // the path inside the archive that the message ends with
    };
    const Case cases[] = {
        {"root metadata not JSON", {{"metadata.json", "{"}}, true, "Issue reading global metadata: ", "/metadata.json"},
        {"root child named by an object", {{"metadata.json", R"({"@children":[{"@name":{}}]})"}}, true,
         "Issue reading global metadata: ", "/metadata.json"},
        {"structure parameter named by a million \"/\"",
         {{"Liver/metadata.json", R"({"serializationID": "revududu.GenericAnatomicalStructure", ")" + std::string(1000000, '/') + R"(": 1})"}},
         true, "Issue reading metadata: ", "/Liver/metadata.json"},
        {"root of a structure type",
         {{"metadata.json", "{\"version\": \"1.0\", \"serializationID\": \"revududu.GenericAnatomicalStructure\"}"}},
         true, "Issue reading global metadata: ", "/metadata.json"},
        {"root without type", {{"metadata.json", "{\"version\": \"1.0\"}"}}, true, "Issue reading global metadata: ",
         "/metadata.json"},
        {"folder without metadata", {{"Liver/metadata.json", std::nullopt}}, true, "No metadata in: ", "/Liver"},
        {"structure metadata not JSON", {{"Liver/metadata.json", "[1]"}}, true, "Issue reading metadata: ",
         "/Liver/metadata.json"},
        {"structure without matrix", {{"Liver/metadata.json", "{\"serializationID\": \"revududu.GenericAnatomicalStructure\"}"}},
         true, "Issue reading metadata: ", "/Liver/metadata.json"},
        {"unregistered structure type",
         {{"Liver/metadata.json", "{\"serializationID\": \"elsewhere.Organ\", \"matrixToWorld\": "
                                  "\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"}"}},
         true, "Issue reading metadata: ", "/Liver/metadata.json"},
        {"first mesh broken", {{"Liver/a.stl", "solid broken\nfacet"}}, true, "Issue reading mesh: ", "/Liver/a.stl"},
        {"image broken", {{"Spleen/x.nii", "not a NIfTI file"}}, true, "Issue reading image: ", "/Spleen/x.nii"},
        {"folder named apart from its structure", {{"Liver/metadata.json", renamed}}, true,
         "Issue reading mesh. No AS with identifier: Liver", ""},
        {"the same, mesh files removed",
         {{"Liver/metadata.json", renamed}, {"Liver/a.stl", std::nullopt}, {"Liver/b.stl", std::nullopt}}, true,
         "Issue reading mesh. No AS with identifier: Liver", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeRawArchive(path("broken.zip"), entriesWith(organs(), c.changes));
        ScopedLogCapture log;
        const Imported imported = importCollection(path("broken.zip"), {.meshes = c.meshes, .images = true});
        EXPECT_EQ(imported.status, Algorithm::Error);
        EXPECT_EQ(imported.collection, nullptr);
        std::vector<std::string> errors;
        for (const Log::Message& m : log.messages(Log::Error))
            if (m.category == "RivizedPlugin.ASCIoAlgorithm")
                errors.push_back(m.text);
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
        // Named inside the archive: the extraction folder is gone by the time anyone reads it.
        EXPECT_EQ(errors[0], c.message + (c.inArchive.empty() ? "" : path("broken.zip") + c.inArchive));
    }

    // Without meshes and images, neither step nor its folder check happens.
    writeRawArchive(path("renamed.zip"), entriesWith(organs(), {{"Liver/metadata.json", renamed}}));
    const Imported withoutMeshes = importCollection(path("renamed.zip"), {.meshes = false, .images = false});
    EXPECT_EQ(withoutMeshes.status, Algorithm::Success);
    ASSERT_NE(withoutMeshes.collection, nullptr);
    EXPECT_EQ(identifiers(*withoutMeshes.collection), (std::vector<std::string>{"Kidney", "Spleen"}));
}

TEST_F(ASCIoArchiveImportTest, FilesWithoutMetadataKeepTheReadersNameAndFilesOfOtherKindsAreIgnored)
{
    const std::string mesh = entryText(organs(), "Liver/a.stl");
    writeRawArchive(path("extra.zip"), entriesWith(organs(), {{"Spleen/capsule.outer.stl", mesh},
                                                              {"Spleen/notes.txt", "free text"},
                                                              {"Spleen/nested/metadata.json", "{}"}}));
    const Imported imported = importCollection(path("extra.zip"));
    ASSERT_EQ(imported.status, Algorithm::Success);
    const AnatomicalStructure* spleen = imported.collection->anatomicalStructureByIdentifier("Spleen");
    ASSERT_NE(spleen, nullptr);
    ASSERT_TRUE(spleen->meshes().has("capsule.outer"));
    EXPECT_EQ(spleen->meshes()["capsule.outer"].value()->name(), "capsule.outer");
    EXPECT_TRUE(spleen->meshes()["capsule.outer"].attributes().empty());
    EXPECT_EQ(imported.collection->anatomicalStructureByIdentifier("Liver")->meshes()["a"].value()->name(), "mesh a");
}

TEST_F(ASCIoArchiveImportTest, HostileEntriesRefuseTheImportAndWriteNothingOutside)
{
    const Filesystem::Path outside = folder.path() / "outside";
    Filesystem::createDirectories(outside);
    const std::string escape = (outside / "planted.txt").string();
    struct Case
    {
        const char* what;
        RawEntry entry;
        std::string named;
    };
    const Case cases[] = {
        {"parent component", {"Liver/../../../outside/planted.txt", "x"}, "Liver/../../../outside/planted.txt"},
        {"leading parent", {"../planted.txt", "x"}, "../planted.txt"},
        {"absolute path", {escape, "x"}, escape},
        {"symbolic link", {"Liver/link", outside.string(), true}, "Liver/link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RawEntry> entries = entriesWith(organs(), {});
        entries.push_back(c.entry);
        // A link first, a file through it later: neither may be written.
        if (c.entry.link)
            entries.push_back({"Liver/link/planted.txt", "x"});
        writeRawArchive(path("hostile.zip"), entries);
        ScopedLogCapture log;
        const Imported imported = importCollection(path("hostile.zip"));
        EXPECT_EQ(imported.status, Algorithm::Error);
        EXPECT_EQ(imported.collection, nullptr);
        const auto errors = log.messages(Log::Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].text.find(c.named), std::string::npos) << errors[0].text;
        EXPECT_FALSE(Filesystem::Path(escape).exists());
        EXPECT_FALSE(Filesystem::Path(folder.path() / "planted.txt").exists());
        EXPECT_TRUE(std::filesystem::is_empty(outside.string()));
    }
}

// 1 GiB of zeros deflates to about 1 MB: such an entry is refused before anything is written,
// as is an archive whose entries inflate to more than it declares; a caller that trusts larger
// archives raises the limits.
TEST_F(ASCIoArchiveImportTest, ArchivesInflatingPastTheLimitsAreRefusedUnlessRaised)
{
    const std::string zeros(1 << 20, '\0');
    const std::string bomb = path("bomb.zip");
    const std::string hidden = path("hidden.zip");
    for (const auto& [archive, added] : {std::pair{bomb, RawEntry{"Spleen/a.stl", zeros, false, 1u << 30}},
                                         std::pair{hidden, RawEntry{"Spleen/notes.txt", zeros, false, 10u}}})
    {
        std::vector<RawEntry> entries = entriesWith(organs(), {});
        entries.push_back(added);
        writeRawArchive(archive, entries);
    }

    struct Case
    {
        std::string archive;
        std::optional<Compression::zip::ExtractionLimits> limits;
        std::string error;    // empty: the import succeeds
    };
    const Case cases[] = {
        {bomb, std::nullopt,
         "Refusing to extract entry \"Spleen/a.stl\" of zip archive " + bomb +
             ": it inflates to 1024 MiB, more than the 512 MiB an entry may hold"},
        {hidden, Compression::zip::ExtractionLimits{256 << 10, 16 << 20},
         "Refusing to extract entry \"Spleen/notes.txt\" of zip archive " + hidden +
             ": it inflates to more than the 262144 bytes an entry may hold, although the archive declares 10 bytes"},
        {hidden, std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.archive + " " + c.error);
        ASCIoAlgorithm importer;
        importer.setLocation(c.archive);
        if (c.limits)
            importer.setExtractionLimits(*c.limits);
        ScopedLogCapture log;
        importer.compute();
        std::vector<std::string> errors;
        for (const Log::Message& m : log.messages(Log::Error))
            errors.push_back(m.text);
        EXPECT_EQ(importer.status(), c.error.empty() ? Algorithm::Success : Algorithm::Error);
        EXPECT_EQ(importer.takeOutput().size(), c.error.empty() ? 1u : 0u);
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
}

TEST_F(ASCIoArchiveImportTest, CancellationAtAnyPollEndsWithoutResult)
{
    TestProgress counting;
    ASSERT_EQ(importCollection(organs(), {.meshes = true, .images = true}, &counting).status, Algorithm::Success);
    ASSERT_GE(counting.polls(), 5);
    for (int poll = 0; poll < counting.polls(); ++poll)
    {
        SCOPED_TRACE(poll);
        TestProgress cancelling(poll);
        ScopedLogCapture log;
        const Imported imported = importCollection(organs(), {.meshes = true, .images = true}, &cancelling);
        EXPECT_EQ(imported.status, Algorithm::Error);
        EXPECT_EQ(imported.collection, nullptr);
        EXPECT_TRUE(log.messages(Log::Error).empty());
    }
}

TEST_F(ASCIoArchiveImportTest, ANewReadDropsTheResultNotTakenYet)
{
    ASCIoAlgorithm importer;
    importer.setLocation(organs());
    importer.compute();
    ASSERT_EQ(importer.status(), Algorithm::Success);
    importer.setLocation(path("missing.zip"));
    importer.compute();
    EXPECT_EQ(importer.status(), Algorithm::Error);
    EXPECT_EQ(importer.takeOutput().size(), 1u) << "a missing file leaves the earlier result";

    importer.setLocation(organs());
    importer.compute();
    writeRawArchive(path("broken.zip"), entriesWith(organs(), {{"metadata.json", "{"}}));
    importer.setLocation(path("broken.zip"));
    importer.compute();
    EXPECT_TRUE(importer.takeOutput().empty()) << "a read that starts drops it";
}
