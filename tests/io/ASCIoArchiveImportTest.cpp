// Collection archives read back: the round trip, the order of structure folders, broken and
// hostile archives, and cancelled imports.
#include "display/ASCDisplayOptions.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/LabelDataComponent.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct ASCIoArchiveImportTest : ArchiveFolderTest
{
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
    // Within its five steps the import reports each part of its work, every task to its end.
    std::vector<std::string> tasks;
    for (const TestProgress::Record& record : progress.records())
    {
        tasks.push_back(record.description.starts_with("Removing ") ? "Removing" : record.description);
        EXPECT_EQ(record.currentStep, record.steps) << record.description;
        EXPECT_FALSE(record.open) << record.description;
    }
    EXPECT_EQ(tasks, (std::vector<std::string>{"Importing ASC...", "Extracting " + path("rich.zip"),
                                               "Reading structure metadata", "Reading meshes", "Reading image sets",
                                               "Removing"}));
    EXPECT_EQ(progress.records()[0].steps, 5);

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

// What STL and NIfTI have no place for goes into the metadata and comes back: the vertices of a
// mesh that no face uses, an image set's modality and which of its frames are metric, and a set
// without frames, which has no file at all.
TEST_F(ASCIoArchiveImportTest, RoundTripKeepsWhatTheObjectFilesCannotHold)
{
    GenericASC collection;
    auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
    auto corners = std::make_unique<Mesh>("corners");
    for (int i = 0; i < 8; ++i)
        corners->addVertex(10 * Eigen::Vector3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    corners->setMatrixToWorld(pose(0.3, {1, 2, 3}));
    auto body = tetrahedron("body", {0, 0, 0});
    body->addVertex(Eigen::Vector3d(50, 60, 70));
    auto ct = countingImages(3, 0, pose(0.1, {0, 0, 0}));
    ct->setModality(Modality::CT);
    auto pixels = std::make_unique<SharedImageSet>();
    for (int frame = 0; frame < 2; ++frame)
    {
        ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(4, 3, 1));
        d.setSpacing(Eigen::Vector3d(1, 1, 1), false);
        pixels->add(std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity())));
    }
    pixels->setModality(Modality::XRay);
    // A label map's table goes into a file of its own beside it.
    auto labels = countingImages(3, 0, Eigen::Matrix4d::Identity());
    labels->setModality(Modality::Label);
    LabelDataComponent table;
    LabelDataComponent::LabelConfig cortex;
    cortex.name = "cortex";
    cortex.color = Eigen::Vector4d(1, 0, 0, 1);
    table.setLabelConfig(2, cortex);
    labels->components().add(std::make_unique<LabelDataComponent>(table));
    auto empty = std::make_unique<SharedImageSet>();
    empty->setName("no frames yet");
    empty->setModality(Modality::MRI);
    const std::vector<Eigen::Vector3d> cornersInWorld = [&corners] {
        std::vector<Eigen::Vector3d> world;
        for (int v = 0; v < corners->numberOfVertices(); ++v)
            world.push_back((corners->matrixToWorld() * corners->vertex(v).homogeneous()).head<3>());
        return world;
    }();
    structure->meshes().set("corners", std::move(corners));
    structure->meshes().set("body", std::move(body));
    structure->images().set("ct", std::move(ct));
    structure->images().set("pixels", std::move(pixels));
    structure->images().set("empty", std::move(empty));
    structure->images().set("labels", std::move(labels));
    structure->images()["empty"].modify([](Properties& a) { a.setParam("awaiting", std::string("acquisition")); });
    collection.addAnatomicalStructure(std::move(structure));
    ASSERT_EQ(exportCollection(collection, path("kept.zip")), Algorithm::Success);

    const Imported imported = importCollection(path("kept.zip"));
    ASSERT_EQ(imported.status, Algorithm::Success);
    const AnatomicalStructure& read = *imported.collection->anatomicalStructureByIdentifier("L1");
    const Mesh& readCorners = *read.meshes()["corners"].value();
    ASSERT_EQ(readCorners.numberOfVertices(), 8);
    EXPECT_EQ(readCorners.numberOfFaces(), 0);
    for (int v = 0; v < 8; ++v)
        EXPECT_LT((readCorners.vertex(v) - cornersInWorld[std::size_t(v)]).norm(), 1e-4) << v;
    const Mesh& readBody = *read.meshes()["body"].value();
    ASSERT_EQ(readBody.numberOfVertices(), 5);
    EXPECT_EQ(readBody.numberOfFaces(), 4);
    EXPECT_TRUE(readBody.vertex(4).isApprox(Eigen::Vector3d(50, 60, 70)));

    const SharedImageSet& readCt = *read.images()["ct"].value();
    EXPECT_EQ(readCt.modality(), Modality::CT);
    EXPECT_TRUE(readCt.get(0)->descriptor().isMetric);
    const SharedImageSet& readPixels = *read.images()["pixels"].value();
    EXPECT_EQ(readPixels.modality(), Modality::XRay);
    ASSERT_EQ(readPixels.size(), 2);
    EXPECT_FALSE(readPixels.get(0)->descriptor().isMetric);
    EXPECT_FALSE(readPixels.get(1)->descriptor().isMetric);
    ASSERT_TRUE(read.images().has("empty"));
    const SharedImageSet& readEmpty = *read.images()["empty"].value();
    EXPECT_EQ(readEmpty.size(), 0);
    EXPECT_EQ(readEmpty.name(), "no frames yet");
    EXPECT_EQ(readEmpty.modality(), Modality::MRI);
    std::string awaiting;
    EXPECT_TRUE(read.images()["empty"].attributes().param("awaiting", awaiting) && awaiting == "acquisition");
    const SharedImageSet& readLabels = *read.images()["labels"].value();
    EXPECT_EQ(readLabels.modality(), Modality::Label);
    const auto* readTable = readLabels.components().get<LabelDataComponent>();
    ASSERT_NE(readTable, nullptr);
    ASSERT_EQ(readTable->labelConfigs().count(2), 1u);
    EXPECT_EQ(readTable->labelConfigs().at(2).name, "cortex");
    EXPECT_EQ(entriesOf(path("kept.zip")),
              (std::vector<std::string>{"L1/body.stl", "L1/corners.stl", "L1/ct.nii", "L1/labels.labels.txt",
                                        "L1/labels.nii", "L1/metadata.json", "L1/pixels.nii", "metadata.json"}));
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
    // A folder named twice is read once, with a warning: a second, empty structure of the
    // identifier would keep the collection from being exported again.
    writeRawArchive(path("twice.zip"), organsWithOrder("[\"Liver\", \"Spleen\", \"Liver\", \"Liver\"]"));
    ScopedLogCapture log;
    const Imported twice = importCollection(path("twice.zip"));
    ASSERT_EQ(twice.status, Algorithm::Success);
    EXPECT_EQ(identifiers(*twice.collection), (std::vector<std::string>{"Liver", "Spleen"}));
    EXPECT_EQ(twice.collection->anatomicalStructureByIdentifier("Liver")->meshes().size(), 2u);
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(log.messages(Log::Warning)[0].text,
              "The root metadata's \"asOrder\" names a folder more than once, which is read once: \"Liver\"");
    EXPECT_EQ(exportCollection(*twice.collection, path("again.zip")), Algorithm::Success);
}

TEST_F(ASCIoArchiveImportTest, BrokenArchivesFailWithTheirMessage)
{
    const std::string liverMetadata = entryText(organs(), "Liver/metadata.json");
    std::ostringstream nifti;
    ASSERT_EQ(NiftiIoAlgorithm(imageSet("ct").get()).writeTo(nifti, false), "");
    const std::string niftiHeaderAlone = nifti.str().substr(0, 352);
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
        // Its header whole, it is no NIfTI file only to the reader.
        {"image broken", {{"Spleen/x.nii", niftiHeaderAlone}}, true, "Issue reading image: ", "/Spleen/x.nii"},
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

// A mesh or image file that its folder's metadata does not describe keeps the reader's name and no
// attributes, whether that metadata has the object's group, empty, or none at all; files of other
// kinds are passed over.
TEST_F(ASCIoArchiveImportTest, FilesWithoutMetadataKeepTheReadersNameAndFilesOfOtherKindsAreIgnored)
{
    const std::string mesh = entryText(organs(), "Liver/a.stl");
    std::ostringstream image;
    ASSERT_EQ(NiftiIoAlgorithm(countingImages(2, 0, Eigen::Matrix4d::Identity()).get()).writeTo(image, false), "");
    Properties withoutGroups = PropertiesIO::readJSON(entryText(organs(), "Spleen/metadata.json")).value();
    ASSERT_TRUE(withoutGroups.subProperties("Meshes") && withoutGroups.subProperties("Images"));
    withoutGroups.removeSubProperties("Meshes");
    withoutGroups.removeSubProperties("Images");
    // The folder's metadata as exported (with empty groups), or in its place one without groups.
    const std::optional<std::string> spleenMetadata[] = {std::nullopt, PropertiesIO::toJSONString(withoutGroups)};
    for (const std::optional<std::string>& metadata : spleenMetadata)
    {
        SCOPED_TRACE(metadata ? "no groups" : "empty groups");
        std::map<std::string, std::optional<std::string>> changes = {{"Spleen/capsule.outer.stl", mesh},
                                                                     {"Spleen/scan.nii", image.str()},
                                                                     {"Spleen/notes.txt", "free text"},
                                                                     {"Spleen/nested/metadata.json", "{}"}};
        if (metadata)
            changes["Spleen/metadata.json"] = metadata;
        writeRawArchive(path("extra.zip"), entriesWith(organs(), changes));
        const Imported imported = importCollection(path("extra.zip"));
        ASSERT_EQ(imported.status, Algorithm::Success);
        const AnatomicalStructure* spleen = imported.collection->anatomicalStructureByIdentifier("Spleen");
        ASSERT_NE(spleen, nullptr);
        ASSERT_TRUE(spleen->meshes().has("capsule.outer"));
        EXPECT_EQ(spleen->meshes()["capsule.outer"].value()->name(), "capsule.outer");
        EXPECT_TRUE(spleen->meshes()["capsule.outer"].attributes().empty());
        ASSERT_TRUE(spleen->images().has("scan"));
        EXPECT_EQ(spleen->images()["scan"].value()->name(), "scan");
        EXPECT_TRUE(spleen->images()["scan"].attributes().empty());
        EXPECT_EQ(imported.collection->anatomicalStructureByIdentifier("Liver")->meshes()["a"].value()->name(),
                  "mesh a");
    }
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

/// ASCII STL of `triangles` triangles at random positions, every digit of their numbers
/// written: text that Deflate compresses little.
std::string incompressibleStl(int triangles)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::string text = "solid scan\n";
    for (int triangle = 0; triangle < triangles; ++triangle)
    {
        text += "facet normal 0 0 0\nouter loop\n";
        for (int corner = 0; corner < 3; ++corner)
            text += fmt::format("vertex {:.9g} {:.9g} {:.9g}\n", coordinate(random), coordinate(random),
                                coordinate(random));
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid scan\n";
}

// An archive is bounded by what its entries' bytes honestly hold and by the memory the import
// takes, not by a fixed size below one CT; the bounds can be raised, and entries the import
// leaves out are not inflated. (The large entry, ASCII STL, declares 629 MiB over more than the
// 625 KB of bytes that do not compress well that a 629 MiB entry of Deflate's best ratio would
// take: the bounds are shown without inflating it.)
TEST_F(ASCIoArchiveImportTest, ArchivesAreBoundedByWhatTheirBytesHoldAndTheMemoryAllowed)
{
    const std::string zeros(1 << 20, '\0');
    const std::string bomb = path("bomb.zip");
    const std::string scan = path("scan.zip");
    for (const auto& [archive, added] :
         {std::pair{bomb, RawEntry{"Spleen/a.stl", zeros, false, 1u << 30}},
          std::pair{scan, RawEntry{"Spleen/large.stl", incompressibleStl(30000), false, 629u << 20}}})
    {
        // First, so that the total declared when it is refused is its own size.
        std::vector<RawEntry> entries = entriesWith(organs(), {});
        entries.insert(entries.begin(), added);
        writeRawArchive(archive, entries);
    }
    const std::string deflated = std::to_string(SampleData::compressedSizeOf(bomb, "Spleen/a.stl"));

    struct Case
    {
        const char* what;
        std::string archive;
        std::map<std::string, std::string> settings;
        std::string error;    // empty: the import succeeds
    };
    const Case cases[] = {
        {"1 GiB of zeros", bomb, {},
         "Refusing to extract entry \"Spleen/a.stl\" of zip archive " + bomb +
             ": it inflates to 1024 MiB, more than 1032 times the " + deflated + " bytes it takes in the archive"},
        {"1 GiB of zeros, meshes left out", bomb, {{"includeMeshes", "0"}}, ""},
        {"1 GiB of zeros, the ratio raised", bomb, {{"maxCompressionRatio", "2000000"}, {"maxExtractedMiB", "1"}},
         "Refusing to extract zip archive " + bomb + ": its entries inflate to 1024 MiB, more than the 1 MiB allowed"},
        {"a scan's size, the memory allowed", scan, {{"maxExtractedMiB", "1024"}}, ""},
        {"a scan's size, less allowed", scan, {{"maxExtractedMiB", "512"}},
         "Refusing to extract zip archive " + scan + ": its entries inflate to 629 MiB, more than the 512 MiB allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASCIoAlgorithm importer;
        importer.setLocation(c.archive);
        // As the host's --io-set gives them.
        Properties settings;
        for (const auto& [name, value] : c.settings)
            settings.setParam(name, value);
        importer.configure(&settings);
        ScopedLogCapture log;
        importer.compute();
        std::vector<std::string> errors;
        for (const Log::Message& m : log.messages(Log::Error))
            errors.push_back(m.text);
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(importer.status(), c.error.empty() ? Algorithm::Success : Algorithm::Error);
        OwningDataList output = importer.takeOutput();
        ASSERT_EQ(output.size(), c.error.empty() ? 1u : 0u);
        if (c.archive == scan && c.error.empty())
        {
            const auto* read = dynamic_cast<AnatomicalStructureCollection*>(output[0]);
            ASSERT_NE(read, nullptr);
            const AnatomicalStructure* spleen = read->anatomicalStructureByIdentifier("Spleen");
            ASSERT_TRUE(spleen && spleen->meshes().has("large"));
            EXPECT_EQ(spleen->meshes()["large"].value()->numberOfFaces(), 30000);
        }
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

/// The root metadata of the archive without its "filesLeftOut" record, as an older export, or
/// another writer of the format, wrote it.
std::string withoutFilesLeftOut(const std::string& archive)
{
    Properties root = PropertiesIO::readJSON(entryText(archive, "metadata.json")).value();
    EXPECT_TRUE(root.removeParam(ASCIoAlgorithm::filesLeftOutName));
    return PropertiesIO::toJSONString(root).value();
}

// What the metadata names and the archive lacks is what an export without meshes or images
// leaves out. An archive that says so ("filesLeftOut") opens without a word, and anything else
// it lacks is damage, dropped and named, so that the host refuses the archive; an archive
// without that record opens with one warning naming what it lacks. Finder's resource forks are
// passed over.
TEST_F(ASCIoArchiveImportTest, FilesTheMetadataNamesAndTheArchiveLacksAreNamed)
{
    const auto source = richCollection();
    ASSERT_EQ(exportCollection(*source, path("rich.zip")), Algorithm::Success);
    ASSERT_EQ(exportCollection(*source, path("no-meshes.zip"), {.meshes = false, .images = true}), Algorithm::Success);
    ASSERT_EQ(exportCollection(*source, path("no-images.zip"), {.meshes = true, .images = false}), Algorithm::Success);
    // Finder's folder of resource forks is passed over, but not the folder of a structure that
    // has its name.
    auto finder = richCollection();
    finder->addAnatomicalStructure(richStructure(ASCIoAlgorithm::finderFolderName, 60));
    ASSERT_EQ(exportCollection(*finder, path("finder.zip")), Algorithm::Success);
    // Seven meshes that an export without a record left out: the warning names the first few.
    GenericASC many;
    auto sternum = std::make_unique<GenericAnatomicalStructure>("Sternum");
    for (char key = 'a'; key < 'h'; ++key)
        sternum->meshes().set(std::string(1, key), tetrahedron("piece", {0, 0, 0}));
    many.addAnatomicalStructure(std::move(sternum));
    ASSERT_EQ(exportCollection(many, path("many.zip"), {.meshes = false, .images = true}), Algorithm::Success);
    std::map<std::string, std::optional<std::string>> withoutL1;
    for (const std::string& name : entriesOf(path("rich.zip")))
        if (name.starts_with("L1/"))
            withoutL1[name] = std::nullopt;
    const std::string archive = path("edited.zip");
    const auto missingFile = [&archive](const char* object, const char* structure, const char* file) {
        return fmt::format("{} of structure \"{}\": its file {}/{}/{} is missing from the archive", object, structure,
                           archive, structure, file);
    };
    const std::string missingL1 =
        "structure folder \"L1\", which the root metadata's \"asOrder\" names: it is missing from the archive";
    const std::string unsaid =
        "The archive lacks what its metadata names, and has no \"filesLeftOut\" record to say that it left that out; "
        "read without it: ";
    struct Case
    {
        const char* what;
        std::string source;
        std::map<std::string, std::optional<std::string>> changes;
        std::vector<std::string> dropped;
        std::string warning;    // empty: none
        std::vector<std::string> identifiers;
    };
    const Case cases[] = {
        {"intact", path("rich.zip"), {}, {}, "", {"Spleen", "L1"}},
        {"a mesh file removed", path("rich.zip"), {{"L1/body.stl", std::nullopt}}, {},
         unsaid + missingFile("mesh \"body\"", "L1", "body.stl"), {"Spleen", "L1"}},
        {"an image file removed", path("rich.zip"), {{"L1/ct.nii", std::nullopt}}, {},
         unsaid + missingFile("image set \"ct\"", "L1", "ct.nii"), {"Spleen", "L1"}},
        {"a structure folder removed", path("rich.zip"), withoutL1, {}, unsaid + missingL1, {"Spleen"}},
        {"meshes left out by the export", path("no-meshes.zip"), {}, {}, "", {"Spleen", "L1"}},
        {"images left out by the export", path("no-images.zip"), {}, {}, "", {"Spleen", "L1"}},
        {"meshes left out without the record", path("no-meshes.zip"),
         {{"metadata.json", withoutFilesLeftOut(path("no-meshes.zip"))}}, {},
         unsaid + missingFile("mesh \"body\"", "Spleen", "body.stl") + "; " +
             missingFile("mesh \"body\"", "L1", "body.stl"),
         {"Spleen", "L1"}},
        {"seven meshes left out without the record", path("many.zip"),
         {{"metadata.json", withoutFilesLeftOut(path("many.zip"))}}, {},
         unsaid + missingFile("mesh \"a\"", "Sternum", "a.stl") + "; " + missingFile("mesh \"b\"", "Sternum", "b.stl") +
             "; " + missingFile("mesh \"c\"", "Sternum", "c.stl") + "; " +
             missingFile("mesh \"d\"", "Sternum", "d.stl") + "; " + missingFile("mesh \"e\"", "Sternum", "e.stl") +
             " and 2 more",
         {"Sternum"}},
        {"images left out, a mesh file removed", path("no-images.zip"), {{"Spleen/body.stl", std::nullopt}},
         {missingFile("mesh \"body\"", "Spleen", "body.stl")}, "", {"Spleen", "L1"}},
        {"images left out, a structure folder removed", path("no-images.zip"), withoutL1, {missingL1}, "", {"Spleen"}},
        {"Finder's resource forks beside the content", path("rich.zip"),
         {{"__MACOSX/._metadata.json", "fork"}, {"__MACOSX/L1/._body.stl", "fork"}, {"__MACOSX/._ct.nii", "fork"}},
         {}, "", {"Spleen", "L1"}},
        {"a structure of Finder's folder's name", path("finder.zip"), {}, {}, "", {"Spleen", "L1", "__MACOSX"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeRawArchive(archive, entriesWith(c.source, c.changes));
        ASCIoAlgorithm importer;
        importer.setLocation(archive);
        ScopedLogCapture log;
        importer.compute();
        EXPECT_EQ(importer.status(), Algorithm::Success);
        EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
        std::vector<std::string> warnings;
        for (const Log::Message& m : log.messages(Log::Warning))
            if (m.category == ASCIoAlgorithm::logCategory)
                warnings.push_back(m.text);
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        EXPECT_EQ(importer.droppedOnRead(), c.dropped);
        OwningDataList output = importer.takeOutput();
        ASSERT_EQ(output.size(), 1u);
        const auto* read = dynamic_cast<AnatomicalStructureCollection*>(output[0]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(identifiers(*read), c.identifiers);
    }
}

// An archive that is no readable zip, or that tools read differently (two entries that land on
// one path, of which tools read either), is refused before it is read and when read anyway, in one
// line that says why: nothing else is tried.
TEST_F(ASCIoArchiveImportTest, ArchivesThatToolsCannotReadAlikeAreRefusedInOneLine)
{
    std::vector<RawEntry> entries = entriesWith(organs(), {});
    entries.push_back({"Liver/a.stl", entryText(organs(), "Liver/b.stl")});
    writeStreamedArchive(path("twice.zip"), entries);
    // Extracted, the second root metadata would order Spleen first; other tools read the first.
    const std::vector<RawEntry> reordered = organsWithOrder("[\"Spleen\", \"Liver\"]");
    const std::string spleenFirst =
        std::find_if(reordered.begin(), reordered.end(), [](const RawEntry& e) { return e.name == "metadata.json"; })
            ->content;
    std::vector<RawEntry> dotted = entriesWith(organs(), {});
    dotted.push_back({"./metadata.json", spleenFirst});
    writeStreamedArchive(path("dotted.zip"), dotted);
    std::ofstream(path("text.zip")) << "a zip archive in name only";
    const auto size = std::filesystem::file_size(organs());
    std::filesystem::copy_file(organs(), path("cut.zip"));
    std::filesystem::resize_file(path("cut.zip"), size / 2);
    struct Case
    {
        const char* file;
        std::string reason;
        std::string error;    // the import's, before its reason
    };
    const Case cases[] = {
        {"twice.zip", "it holds two entries named \"Liver/a.stl\", of which tools read either",
         "Refusing to extract zip archive " + path("twice.zip") + ": "},
        {"dotted.zip",
         "it holds two entries that land on one path, \"metadata.json\" and \"./metadata.json\", of which tools "
         "read either",
         "Refusing to extract zip archive " + path("dotted.zip") + ": "},
        {"text.zip", "it is no readable zip archive (Not a zip archive)", "Cannot open " + path("text.zip") + ": "},
        {"cut.zip", "it is no readable zip archive (Not a zip archive)", "Cannot open " + path("cut.zip") + ": "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const ASCIoAlgorithm prober;
        EXPECT_FALSE(prober.canLoad(path(c.file)));
        EXPECT_EQ(prober.loadRefusal(path(c.file)), c.reason);
        ScopedLogCapture log;
        const Imported imported = importCollection(path(c.file));
        EXPECT_EQ(imported.status, Algorithm::Error);
        EXPECT_EQ(imported.collection, nullptr);
        ASSERT_EQ(log.messages().size(), 1u) << log.messages().back().text;
        EXPECT_EQ(log.messages()[0].level, Log::Error);
        EXPECT_EQ(log.messages()[0].text, c.error + c.reason);
    }
}

// The NIfTI reader takes a gzip stream, which would inflate past every bound the archive is held
// to: an image entry that is one is refused from its first bytes, whatever the bounds allow, and
// nothing of it reaches the temporary folder.
TEST_F(ASCIoArchiveImportTest, AnImageEntryThatIsAGzipStreamIsRefusedFromItsFirstBytes)
{
    // 16 MiB of voxels in some kilobytes: the archive's own bounds pass the entry.
    SharedImageSet zeros;
    zeros.add(std::make_shared<SharedImage>(ImageDescriptorWorld(
        ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(256, 256, 256)), Eigen::Matrix4d::Identity())));
    std::ostringstream gzip;
    ASSERT_EQ(NiftiIoAlgorithm(&zeros).writeTo(gzip, true), "");
    const std::string bomb = path("gzip.zip");
    writeStreamedArchive(bomb, entriesWith(organs(), {{"Spleen/ct.nii", gzip.str()}}));
    ASSERT_LT(std::filesystem::file_size(bomb), 256u << 10);

    const Filesystem::Path temporary = folder.path() / "tmp";
    Filesystem::createDirectories(temporary);
    const TemporaryFolderOverride override(temporary.string());
    ASCIoAlgorithm importer;
    importer.setLocation(bomb);
    Properties settings;
    settings.setParam("maxExtractedMiB", std::string("1"));
    importer.configure(&settings);
    ScopedLogCapture log;
    importer.compute();
    EXPECT_EQ(importer.status(), Algorithm::Error);
    EXPECT_TRUE(importer.takeOutput().empty());
    // The import's own error for a file it cannot read, as for any image its reader refuses.
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    EXPECT_EQ(log.messages(Log::Error)[0].text, "Issue reading image: " + bomb + "/Spleen/ct.nii");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.string()));
}

// A small archive whose mesh or image entry honestly inflates to a gibibyte of zeros is refused
// from its first bytes, as the STL or NIfTI reader would refuse it: nothing of it reaches the
// temporary folder.
TEST_F(ASCIoArchiveImportTest, AnEntryTheReaderRefusesIsNotInflated)
{
    const Filesystem::Path temporary = folder.path() / "tmp";
    Filesystem::createDirectories(temporary);
    struct Case
    {
        const char* entry;
        int mebibytes;
        std::string readError;
    };
    const Case cases[] = {
        {"Spleen/a.stl", 1024, "Issue reading mesh: "},
        {"Spleen/a.nii", 256, "Issue reading image: "},
    };
    for (const auto& [entry, mebibytes, readError] : cases)
    {
        SCOPED_TRACE(entry);
        const std::string bomb = path("zeros.zip");
        writeStreamedArchive(bomb, entriesWith(organs(), {}), [&](Compression::zip::ZipStreamWriter& writer) {
            const std::string zeros(1 << 20, '\0');
            writer.beginEntry(entry);
            for (int mebibyte = 0; mebibyte < mebibytes; ++mebibyte)
                writer.entry().write(zeros.data(), std::streamsize(zeros.size()));
        });
        ASSERT_LT(std::filesystem::file_size(bomb), 2u << 20);
        const TemporaryFolderOverride override(temporary.string());
        ScopedLogCapture log;
        const auto start = std::chrono::steady_clock::now();
        const Imported imported = importCollection(bomb);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(imported.status, Algorithm::Error);
        // The import's own error for a file it cannot read, as the reader's refusal would give it.
        ASSERT_EQ(log.messages(Log::Error).size(), 1u);
        EXPECT_EQ(log.messages(Log::Error)[0].category, ASCIoAlgorithm::logCategory);
        EXPECT_EQ(log.messages(Log::Error)[0].text, readError + bomb + "/" + entry);
        EXPECT_LT(seconds, 2.0) << "only its first bytes are inflated";
        EXPECT_TRUE(std::filesystem::is_empty(temporary.string()));
    }
}
