// Collection archives read back: the round trip, the order of structure folders, broken and
// hostile archives, and cancelled imports.
#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureFactory.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/DeflatingWriter.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/LabelDataComponent.h"
#include "tests/io/CollectionArchives.h"
#include "tests/model/CollectionTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

/// The most memory the process held while `run` ran beyond what it held before, as the kernel
/// counts it.
std::int64_t peakResidentGrowth(const std::function<void()>& run)
{
    const auto kilobytes = [](const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string word; status >> word;)
            if (word == field)
            {
                std::int64_t value = 0;
                status >> value;
                return value;
            }
        return std::int64_t(0);
    };
    // Starts the peak afresh from what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = kilobytes("VmRSS:");
    run();
    return (kilobytes("VmHWM:") - before) * 1024;
}

/// A generic structure of a type of its own that counts how often its identifier is asked for.
class IdentifierCountingStructure : public GenericAnatomicalStructure
{
public:
    static inline std::uint64_t asked = 0;

    std::string identifier() const override
    {
        ++asked;
        return GenericAnatomicalStructure::identifier();
    }
    std::string serializationID() const override { return "revududu.test.IdentifierCountingStructure"; }
    std::unique_ptr<AnatomicalStructure> construct() const override
    {
        return std::make_unique<IdentifierCountingStructure>();
    }
};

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

// Two folders whose metadata give their structures one identifier open as two structures, which
// an export to an archive refuses: one warning says so when the archive opens, before the save.
TEST_F(ASCIoArchiveImportTest, FoldersOfOneIdentifierAreNamedInOneWarning)
{
    const std::string liver = entryText(organs(), "Liver/metadata.json");
    writeRawArchive(path("copies.zip"), entriesWith(organs(), {{"Copy/metadata.json", liver},
                                                                {"Second copy/metadata.json", liver},
                                                                {"Spleen copy/metadata.json",
                                                                 entryText(organs(), "Spleen/metadata.json")}}));
    const std::string warning = "Structure folders give one identifier to several structures, which an export to an "
                                "archive refuses, as a structure's folder is named by its identifier: \"Liver\" by "
                                "the folders \"Liver\", \"Copy\" and \"Second copy\"; \"Spleen\" by the folders "
                                "\"Spleen\" and \"Spleen copy\"";
    // Without meshes and images; recovering, those of the folders named apart are left out.
    for (const bool recover : {false, true})
    {
        SCOPED_TRACE(recover ? "recovering" : "without meshes and images");
        ASCIoAlgorithm importer;
        importer.setLocation(path("copies.zip"));
        importer.includeMeshes.setValue(recover);
        importer.includeImages.setValue(recover);
        importer.setRecoverReadable(recover);
        ScopedLogCapture log;
        importer.compute();
        ASSERT_EQ(importer.status(), Algorithm::Success);
        OwningDataList output = importer.takeOutput();
        ASSERT_EQ(output.size(), 1u);
        EXPECT_EQ(identifiers(dynamic_cast<const AnatomicalStructureCollection&>(*output[0])),
                  (std::vector<std::string>{"Liver", "Spleen", "Liver", "Liver", "Spleen"}));
        EXPECT_EQ(categorisedMessages(log, Log::Warning),
                  std::vector<std::string>{std::string(ASCIoAlgorithm::logCategory) + "|" + warning});
        EXPECT_EQ(exportCollection(dynamic_cast<const AnatomicalStructureCollection&>(*output[0]), path("again.zip")),
                  Algorithm::Error);
    }
}

// Names without the UTF-8 flag are read as the tool that wrote them meant them: Windows' built-in
// compression stores them in code page 437, made on MS-DOS (a structure "é" as the byte 0x82),
// Info-ZIP's zip on Linux in UTF-8, made on Unix. Either way the folder is the "é" that "asOrder"
// names, and is named so.
TEST_F(ASCIoArchiveImportTest, NamesWithoutTheUtf8FlagAreReadAsTheirSystemWritesThem)
{
    GenericASC collection;
    auto accented = std::make_unique<GenericAnatomicalStructure>("é");
    accented->meshes().set("a", tetrahedron("mesh a", {0, 0, 0}));
    collection.addAnatomicalStructure(std::move(accented));
    collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("Spleen"));
    ASSERT_EQ(exportCollection(collection, path("utf8.zip")), Algorithm::Success);
    struct Form
    {
        const char* tool;
        std::uint8_t madeBy;
        std::string folder;    // "é" as the tool stores it
    };
    for (const Form& form : {Form{"Windows", 0, "\x82"}, Form{"zip on Linux", 3, "é"}})
        for (const bool broken : {false, true})
        {
            SCOPED_TRACE(std::string(form.tool) + (broken ? ", its mesh broken" : ", whole"));
            const std::string mesh = broken ? "solid broken\nfacet" : entryText(path("utf8.zip"), "é/a.stl");
            std::vector<RawEntry> entries = entriesWith(path("utf8.zip"), {{"é/a.stl", mesh}});
            for (RawEntry& entry : entries)
            {
                if (entry.name.starts_with("é/"))
                    entry.name = form.folder + entry.name.substr(std::string("é").size());
                entry.madeBy = form.madeBy;
                entry.utf8Flag = false;
            }
            ASSERT_TRUE(SampleData::makeStoredArchive(path("unflagged.zip"), entries));
            ScopedLogCapture log;
            const Imported imported = importCollection(path("unflagged.zip"));
            if (broken)
            {
                EXPECT_EQ(imported.status, Algorithm::Error);
                std::vector<std::string> errors;
                for (const Log::Message& m : log.messages(Log::Error))
                    if (m.category == ASCIoAlgorithm::logCategory)
                        errors.push_back(m.text);
                EXPECT_EQ(errors,
                          std::vector<std::string>{"Issue reading mesh: " + path("unflagged.zip") + "/é/a.stl"});
                continue;
            }
            ASSERT_EQ(imported.status, Algorithm::Success);
            EXPECT_TRUE(log.messages(Log::Warning).empty()) << log.messages(Log::Warning).front().text;
            EXPECT_EQ(identifiers(*imported.collection), (std::vector<std::string>{"é", "Spleen"}));
            EXPECT_TRUE(imported.collection->anatomicalStructureByIdentifier("é")->meshes().has("a"));
        }
}

// A list of objects among a collection's attributes is many sub-trees of one name: exporting and
// importing them looks at as many sub-trees for each of 3 000 as for each of 100, where each
// copied sub-tree looked at all those of its name copied before it.
TEST_F(ASCIoArchiveImportTest, AttributesHoldingAListOfThousandsOfObjectsCostTheSamePerObject)
{
    std::vector<double> exportedPerObject;
    std::vector<double> importedPerObject;
    for (const int count : {100, 3000})
    {
        GenericASC collection;
        collection.addAnatomicalStructure("S0", std::make_unique<GenericAnatomicalStructure>("S0"));
        for (int i = 0; i < count; ++i)
            collection.attributes().addSubProperties("visit")->setParam("day", i);
        const std::uint64_t beforeExport = Properties::subTreesVisited();
        ASSERT_EQ(exportCollection(collection, path("visits.zip")), Algorithm::Success);
        exportedPerObject.push_back(double(Properties::subTreesVisited() - beforeExport) / count);
        const std::uint64_t beforeImport = Properties::subTreesVisited();
        const Imported imported = importCollection(path("visits.zip"));
        importedPerObject.push_back(double(Properties::subTreesVisited() - beforeImport) / count);

        ASSERT_EQ(imported.status, Algorithm::Success);
        const std::vector<Properties*> visits = imported.collection->attributes().subPropertiesAll("visit");
        ASSERT_EQ(visits.size(), std::size_t(count));
        int day = -1;
        EXPECT_TRUE(visits.back()->param("day", day));
        EXPECT_EQ(day, count - 1);
    }
    EXPECT_LE(exportedPerObject[1], exportedPerObject[0] + 1.0);
    EXPECT_LE(importedPerObject[1], importedPerObject[0] + 1.0);
}

// The import gives each folder's meshes and image sets to the structure of the folder's name:
// finding it asks each structure for its identifier a few times in all, not once for every
// folder, which costs the number of structures squared.
TEST_F(ASCIoArchiveImportTest, EachFolderFindsItsStructureWithoutAskingEveryStructure)
{
    static const bool registered = [] {
        RivizedPlugin::AnatomicalStructureFactory::registerAnatomicalStructure<IdentifierCountingStructure>();
        return true;
    }();
    ASSERT_TRUE(registered);
    constexpr int count = 100;
    GenericASC collection;
    for (int i = 0; i < count; ++i)
    {
        auto structure = std::make_unique<IdentifierCountingStructure>();
        structure->setIdentifier(fmt::format("S{}", i));
        structure->meshes().set("body", tetrahedron(fmt::format("body of S{}", i), {double(i), 0, 0}));
        collection.addAnatomicalStructure(std::move(structure));
    }
    ASSERT_EQ(exportCollection(collection, path("many.zip")), Algorithm::Success);

    IdentifierCountingStructure::asked = 0;
    const Imported imported = importCollection(path("many.zip"));
    const std::uint64_t asked = IdentifierCountingStructure::asked;
    ASSERT_EQ(imported.status, Algorithm::Success);
    ASSERT_EQ(imported.collection->numAnatomicalStructures(), count);
    for (const int i : {0, count - 1})
    {
        const AnatomicalStructure& structure = *imported.collection->anatomicalStructure(i);
        EXPECT_NE(dynamic_cast<const IdentifierCountingStructure*>(&structure), nullptr);
        ASSERT_EQ(structure.meshes().size(), 1u);
        EXPECT_EQ(structure.meshes()["body"].value()->name(), "body of " + structure.identifier());
    }
    EXPECT_LE(asked, 10u * count);
}

// What the host writes it reads back: a collection of 200,000 short attributes, about 20 bytes
// of metadata each, once exported and then refused for the memory its tree would take.
TEST_F(ASCIoArchiveImportTest, ACollectionOfManySmallAttributesReopensAsExported)
{
    constexpr int count = 200000;
    GenericASC collection;
    collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("Liver"));
    for (int i = 0; i < count; ++i)
        collection.attributes().setParam(fmt::format("a{}", i), i % 10);
    ASSERT_EQ(exportCollection(collection, path("attributes.zip")), Algorithm::Success);
    EXPECT_LT(entryText(path("attributes.zip"), "metadata.json").size(), std::size_t(24) * count);

    const Imported imported = importCollection(path("attributes.zip"));
    ASSERT_EQ(imported.status, Algorithm::Success);
    EXPECT_EQ(imported.collection->attributes().paramNames().size(), std::size_t(count));
    EXPECT_TRUE(imported.collection->attributes() == collection.attributes());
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
        // Tools read the second root metadata, cut at the NUL byte, or the local header's name.
        {"name going on past a NUL byte", {std::string("metadata.json\0evil", 18), "{"}, "\"metadata.json\""},
        {"local header naming it otherwise",
         {"Liver/extra.json", "x", false, std::nullopt, "../../../outside/planted.txt"},
         "../../../outside/planted.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RawEntry> entries = entriesWith(organs(), {});
        entries.push_back(c.entry);
        // A link first, a file through it later: neither may be written.
        if (c.entry.link)
            entries.push_back({"Liver/link/planted.txt", "x"});
        ASSERT_TRUE(SampleData::makeStoredArchive(path("hostile.zip"), entries));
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
// leaves out. An archive that says so ("filesLeftOut") opens without a word; anything else it
// lacks, with that record or without, the format passes over: the archive opens with one warning
// naming it. Finder's resource forks are passed over.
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
    const std::string unsaidInTheRecord =
        "The archive lacks what its metadata names, and its \"filesLeftOut\" record does not say that it left that "
        "out; read without it: ";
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
        {"images left out, a mesh file removed", path("no-images.zip"), {{"Spleen/body.stl", std::nullopt}}, {},
         unsaidInTheRecord + missingFile("mesh \"body\"", "Spleen", "body.stl"), {"Spleen", "L1"}},
        {"images left out, a structure folder removed", path("no-images.zip"), withoutL1, {},
         unsaidInTheRecord + missingL1, {"Spleen"}},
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
// one path, their names read as tools read them, of which tools read either), is refused before it
// is read and when read anyway, in one line that says why: nothing else is tried.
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
    // Made on MS-DOS without the UTF-8 flag, "\x82" is read in code page 437: "é", as the name
    // beside it.
    std::vector<RawEntry> flagged = entriesWith(organs(), {{"Spleen/é.stl", entryText(organs(), "Liver/a.stl")}});
    flagged.push_back({.name = "Spleen/\x82.stl", .content = entryText(organs(), "Liver/b.stl"), .madeBy = 0});
    ASSERT_TRUE(SampleData::makeStoredArchive(path("flagged.zip"), flagged));
    std::ofstream(path("text.zip")) << "a zip archive in name only";
    const auto size = std::filesystem::file_size(organs());
    std::filesystem::copy_file(organs(), path("cut.zip"));
    std::filesystem::resize_file(path("cut.zip"), size / 2);
    // A self-extracting archive's program before it, its offsets not adjusted; an end record whose
    // comment runs past the end of the file. unzip reads both, warning.
    const std::string organsBytes = [this] {
        std::ifstream in(organs(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    std::ofstream(path("sfx.zip"), std::ios::binary) << std::string(4096, 'x') << organsBytes;
    std::ofstream(path("comment.zip"), std::ios::binary)
        << organsBytes.substr(0, organsBytes.size() - 2) << std::string("\x64\0", 2);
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
        {"flagged.zip", "it holds two entries named \"Spleen/é.stl\", of which tools read either",
         "Refusing to extract zip archive " + path("flagged.zip") + ": "},
        {"text.zip", "it is no readable zip archive (Not a zip archive)", "Cannot open " + path("text.zip") + ": "},
        {"cut.zip", "it is no readable zip archive (Not a zip archive)", "Cannot open " + path("cut.zip") + ": "},
        {"sfx.zip",
         "it is no readable zip archive (Zip archive inconsistent: its central directory lies 4096 bytes after where "
         "its end record places it, as in a self-extracting archive whose offsets were not adjusted for the program "
         "before them (\"zip -A\" adjusts them))",
         "Cannot open " + path("sfx.zip") + ": "},
        {"comment.zip",
         "it is no readable zip archive (Zip archive inconsistent: its end record gives a comment of 100 bytes, and "
         "the file ends 0 bytes after the record: the file may be cut short)",
         "Cannot open " + path("comment.zip") + ": "},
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

// The NIfTI reader takes a gzip stream, and so does the import of an image entry: such an entry
// opens as the same file uncompressed does. The reader inflates it within the archive's bounds,
// which hold all such entries together: an entry of some kilobytes that inflates to a gibibyte
// is refused from its header, before its voxels are inflated, and so is one past what the entries
// read before it left; recovering, each is left out with the reason. Nothing stays in the
// temporary folder.
TEST_F(ASCIoArchiveImportTest, AnImageEntryThatIsAGzipStreamIsReadWithinTheArchivesBounds)
{
    const Filesystem::Path temporary = folder.path() / "tmp";
    Filesystem::createDirectories(temporary);
    const TemporaryFolderOverride override(temporary.string());
    const auto niftiBytes = [](SharedImageSet& set, bool compressed) {
        std::ostringstream out;
        EXPECT_EQ(NiftiIoAlgorithm(&set).writeTo(out, compressed), "");
        return out.str();
    };
    const auto gzipped = [](const std::string& content) {
        std::ostringstream out;
        Compression::DeflatingWriter writer(out, Compression::DeflatingWriter::Framing::Gzip);
        EXPECT_TRUE(writer.write(content.data(), content.size()) && writer.finish());
        return out.str();
    };
    // 60³ floats: 864 000 bytes of voxels, within the 1 MiB that maxExtractedMiB=1 allows once.
    const std::unique_ptr<SharedImageSet> images = countingImages(60, 0.5f, pose(0.2, {1, 2, 3}));
    const std::string compressed = niftiBytes(*images, true);
    const std::string announced = "its header announces 864352 bytes once inflated, more than ";
    // A gibibyte of zeros: a header announcing 1024³ bytes, then gzip members of 16 MiB of zeros,
    // alike, which the archive deflates to some kilobytes.
    SharedImageSet voxel;
    voxel.add(std::make_shared<SharedImage>(ImageDescriptorWorld(
        ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(1, 1, 1)), Eigen::Matrix4d::Identity())));
    std::string header = niftiBytes(voxel, false).substr(0, 352);
    for (const std::size_t dim : {42, 44, 46})
    {
        const short voxels = 1024;
        std::memcpy(header.data() + dim, &voxels, sizeof(voxels));
    }
    std::string zeros = gzipped(header);
    const std::string member = gzipped(std::string(std::size_t(16) << 20, '\0'));
    for (int i = 0; i < 64; ++i)
        zeros += member;
    writeStreamedArchive(path("zeros.zip"), entriesWith(organs(), {{"Spleen/ct.nii", zeros}}));
    ASSERT_LT(std::filesystem::file_size(path("zeros.zip")), 64u << 10);

    struct Case
    {
        const char* archive;
        std::map<std::string, std::optional<std::string>> changes;
        int maxExtractedMiB;
        std::string refused;    // the image refused, or none
        std::string reason;
    };
    const Case cases[] = {
        {"compressed.zip", {{"Spleen/ct.nii", compressed}}, 0, "", ""},
        {"two.zip", {{"Spleen/ct.nii", compressed}, {"Spleen/mr.nii", compressed}}, 1, "mr",
         announced + "the 184224 bytes left of the 1 MiB allowed"},
        {"zeros.zip", {}, 0, "ct",
         fmt::format("its header announces 1073742176 bytes once inflated, more than 1032 times the {} bytes of "
                     "the archive",
                     std::filesystem::file_size(path("zeros.zip")))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.archive);
        const std::string archive = path(c.archive);
        if (!c.changes.empty())
            writeStreamedArchive(archive, entriesWith(organs(), c.changes));
        for (const bool recover : {false, true})
        {
            SCOPED_TRACE(recover ? "recovering" : "not recovering");
            ASCIoAlgorithm importer;
            importer.setLocation(archive);
            importer.setRecoverReadable(recover);
            Properties settings;
            settings.setParam("maxExtractedMiB", std::to_string(c.maxExtractedMiB));
            importer.configure(&settings);
            ScopedLogCapture log;
            const std::int64_t held = peakResidentGrowth([&importer] { importer.compute(); });
            EXPECT_LT(held, 64 << 20) << "inflated past its header";
            EXPECT_TRUE(std::filesystem::is_empty(temporary.string()));
            OwningDataList output = importer.takeOutput();
            std::vector<std::string> errors;
            for (const Log::Message& m : log.messages(Log::Error))
                if (m.category == ASCIoAlgorithm::logCategory)
                    errors.push_back(m.text);
            const std::string refusedFile = archive + "/Spleen/" + c.refused + ".nii";
            if (!c.refused.empty() && !recover)
            {
                EXPECT_EQ(importer.status(), Algorithm::Error);
                EXPECT_TRUE(output.empty());
                EXPECT_EQ(errors, std::vector<std::string>{"Issue reading image: " + refusedFile});
                continue;
            }
            ASSERT_EQ(importer.status(), Algorithm::Success);
            EXPECT_TRUE(log.messages(Log::Error).empty()) << log.messages(Log::Error).front().text;
            EXPECT_EQ(importer.droppedOnRead(),
                      c.refused.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"image set \"" + c.refused +
                                                                   "\" of structure \"Spleen\": its file " +
                                                                   refusedFile + " cannot be read: " + c.reason});
            ASSERT_EQ(output.size(), 1u);
            const auto* read = dynamic_cast<AnatomicalStructureCollection*>(output[0]);
            ASSERT_NE(read, nullptr);
            const AnatomicalStructure* spleen = read->anatomicalStructureByIdentifier("Spleen");
            ASSERT_NE(spleen, nullptr);
            EXPECT_EQ(spleen->images().size(), c.refused == "ct" ? 0u : 1u);
            if (!spleen->images().has("ct"))
                continue;
            const SharedImage& ct = *spleen->images()["ct"].value()->get(0);
            EXPECT_EQ(std::memcmp(ct.mem()->data(), images->get(0)->mem()->data(), 864000), 0);
            EXPECT_TRUE(ct.matrixToWorld().isApprox(images->get(0)->matrixToWorld(), 1e-6));
        }
    }
}

// An entry that takes a while to extract and read reports its bytes as they come: a large image
// entry steps through its extraction, then through its voxels, each from its first bytes.
TEST_F(ASCIoArchiveImportTest, ALargeImageEntryReportsItsBytesAsItIsExtractedAndRead)
{
    // 64 MiB of voxels, as much as reports its bytes: a header announcing 1024 × 256 × 256
    // bytes, then zeros.
    SharedImageSet voxel;
    voxel.add(std::make_shared<SharedImage>(ImageDescriptorWorld(
        ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(1, 1, 1)), Eigen::Matrix4d::Identity())));
    std::ostringstream nifti;
    ASSERT_EQ(NiftiIoAlgorithm(&voxel).writeTo(nifti, false), "");
    std::string header = nifti.str().substr(0, 352);
    for (const auto& [dim, voxels] : {std::pair{42, 1024}, std::pair{44, 256}, std::pair{46, 256}})
    {
        const short count = short(voxels);
        std::memcpy(header.data() + dim, &count, sizeof(count));
    }
    const std::string archive = path("large.zip");
    writeStreamedArchive(archive, entriesWith(organs(), {}), [&header](Compression::zip::ZipStreamWriter& writer) {
        const std::string zeros(1 << 20, '\0');
        writer.beginEntry("Spleen/ct.nii");
        writer.entry() << header;
        for (int mebibyte = 0; mebibyte < 64; ++mebibyte)
            writer.entry().write(zeros.data(), std::streamsize(zeros.size()));
    });

    // Every step of the tasks of the entry's bytes, in the order reported.
    struct Steps : Progress
    {
        void taskChanged(const Task& task) override
        {
            if (task.steps() == 20)
                seen.push_back(task.description() + " " + std::to_string(task.currentStep()));
        }
        std::vector<std::string> seen;
    } progress;
    const Imported imported = importCollection(archive, {}, &progress);
    ASSERT_EQ(imported.status, Algorithm::Success);
    ASSERT_TRUE(imported.collection->anatomicalStructureByIdentifier("Spleen")->images().has("ct"));
    // The entry, written first, is extracted step by step; its voxels are read a few steps at
    // a time (uncompressed, a read takes an eighth of them), to the last.
    ASSERT_GT(progress.seen.size(), 22u);
    for (int step = 1; step <= 20; ++step)
        EXPECT_EQ(progress.seen[std::size_t(step - 1)], "Extracting entry 1 of 6 " + std::to_string(step));
    EXPECT_EQ(progress.seen[20], "Reading voxels 2");
    EXPECT_EQ(progress.seen.back(), "Reading voxels 20");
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
