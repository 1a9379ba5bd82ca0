// Collection archives as written: their layout, what other tools read in them, the names an
// export refuses, and exports that fail or are cancelled.
#include "io/GenericASCRevududuFilePlugin.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/Directory.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/LabelDataComponent.h"
#include "tests/io/CollectionArchives.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <tuple>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct ASCIoArchiveExportTest : ArchiveFolderTest
{
    /// The root or a structure's metadata of an archive.
    Properties metadataOf(const std::string& archive, const std::string& entry)
    {
        const std::optional<Properties> tree = PropertiesIO::loadFromString(entryText(archive, entry));
        EXPECT_TRUE(tree) << entry;
        return tree.value_or(Properties());
    }

    /// The entries of the archive, extracted into a folder of their own.
    Filesystem::Path extracted(const std::string& archive)
    {
        const Filesystem::Path target = folder.path() / (Filesystem::Path(archive).filename() + ".d");
        EXPECT_TRUE(Compression::zip::ZipArchive(archive, Compression::zip::ZipArchive::OpenExisting)
                        .extractAll(target.string()));
        return target;
    }
};

/// Two structures with rotated meshes and image sets of several layouts (frames, channels,
/// intensity mapping), under dotted keys too.
std::unique_ptr<GenericASC> collectionForOtherTools()
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("tools");
    for (const auto& [identifier, offset] : {std::pair{"L1", 0.0}, std::pair{"L2", 40.0}})
    {
        auto s = std::make_unique<GenericAnatomicalStructure>(identifier);
        auto mesh = tetrahedron("body", {offset, 1, 2});
        mesh->setMatrixToWorld(pose(0.3, {5, -7, offset}));
        s->meshes().set("Revududu.Body", std::move(mesh));
        s->meshes().set("tip", tetrahedron("tip", {offset, 30, 2}));
        s->images().set("ct", countingImages(4, float(offset), pose(0.2, {offset, 3, -1})));
        auto shorts = std::make_unique<SharedImageSet>();
        for (int frame = 0; frame < 2; ++frame)
        {
            ImageDescriptor d(PixelType::Short, Eigen::Vector3i(3, 2, 2), 2);
            d.setSpacing(Eigen::Vector3d(0.5, 1, 2), true);
            d.shift = 10;
            d.scale = 4;
            auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(d, pose(-0.4, {1, 2, offset})));
            auto* typed = static_cast<TypedImage<short>*>(image->mem());
            for (std::size_t i = 0; i < typed->size(); ++i)
                typed->pointer()[i] = short(int(i) * 7 - 30 + frame);
            shorts->add(image);
        }
        s->images().set("mr.t1", std::move(shorts));
        collection->addAnatomicalStructure(std::move(s));
    }
    return collection;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double storedValue(const SharedImage& image, std::size_t i)
{
    const void* data = image.mem()->data();
    switch (image.descriptor().pixelType)
    {
    case PixelType::Float: return static_cast<const float*>(data)[i];
    case PixelType::Short: return static_cast<const short*>(data)[i];
    default: ADD_FAILURE(); return 0;
    }
}
}    // namespace

TEST_F(ASCIoArchiveExportTest, ArchiveHoldsRootMetadataAndOneFolderPerStructure)
{
    const auto collection = liverAndSpleen();
    ASSERT_EQ(exportCollection(*collection, path("organs.zip")), Algorithm::Success);
    const std::vector<std::string> expected = {"Liver/a.stl", "Liver/b.stl", "Liver/metadata.json",
                                               "Spleen/metadata.json", "metadata.json"};
    EXPECT_EQ(entriesOf(path("organs.zip")), expected);

    const Properties root = metadataOf(path("organs.zip"), "metadata.json");
    std::vector<std::string> order;
    std::string version, name, type;
    EXPECT_TRUE(root.param("asOrder", order));
    EXPECT_EQ(order, (std::vector<std::string>{"Liver", "Spleen"}));
    EXPECT_TRUE(root.param("version", version) && version == "1.0");
    EXPECT_TRUE(root.param("name", name) && name == "Organs");
    EXPECT_TRUE(root.param("serializationID", type) && type == "revududu.GenericASC");
    EXPECT_NE(root.subProperties("Attributes"), nullptr);
    EXPECT_NE(root.subProperties("DataComponents"), nullptr);
    Eigen::Matrix4d matrix;
    EXPECT_TRUE(root.param("matrixToWorld", matrix));

    const Properties liver = metadataOf(path("organs.zip"), "Liver/metadata.json");
    EXPECT_TRUE(liver.param("serializationID", type) && type == "revududu.GenericAnatomicalStructure");
    EXPECT_TRUE(liver.param("Configuration/parameters/identifier", name) && name == "Liver") << name;
    ASSERT_NE(liver.subProperties("Meshes"), nullptr);
    EXPECT_EQ(liver.subProperties("Meshes")->subPropertiesList().size(), 2u);
    EXPECT_TRUE(liver.param("Meshes/b/name", name) && name == "mesh b");

    // Another writer's archive at the location is replaced whole.
    ASSERT_EQ(exportCollection(*collection, path("organs.zip"), {.meshes = false, .images = true}), Algorithm::Success);
    EXPECT_EQ(entriesOf(path("organs.zip")),
              (std::vector<std::string>{"Liver/metadata.json", "Spleen/metadata.json", "metadata.json"}));
    const Properties without = metadataOf(path("organs.zip"), "Liver/metadata.json");
    EXPECT_TRUE(without.param("Meshes/a/name", name) && name == "mesh a") << "listed without its file";
    EXPECT_NE(without.subProperties("Meshes")->subProperties("b"), nullptr);
    // The root says so, and which of the files are left out on purpose.
    std::vector<std::string> leftOut;
    EXPECT_TRUE(metadataOf(path("organs.zip"), "metadata.json").param("filesLeftOut", leftOut));
    EXPECT_EQ(leftOut, std::vector<std::string>{"Meshes"});
    EXPECT_FALSE(root.param("filesLeftOut", leftOut)) << "an archive that keeps every file lists none";
}

TEST_F(ASCIoArchiveExportTest, DottedKeysKeepEveryPartBeforeTheExtension)
{
    auto collection = liverAndSpleen();
    collection->anatomicalStructureByIdentifier("Spleen")->meshes().set("Revududu.Liver", tetrahedron("x", {0, 0, 0}));
    ASSERT_EQ(exportCollection(*collection, path("dots.zip")), Algorithm::Success);
    const std::vector<std::string> entries = entriesOf(path("dots.zip"));
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Spleen/Revududu.Liver.stl"), entries.end());

    const Imported imported = importCollection(path("dots.zip"));
    ASSERT_NE(imported.collection, nullptr);
    EXPECT_TRUE(imported.collection->anatomicalStructureByIdentifier("Spleen")->meshes().has("Revududu.Liver"));
}

TEST_F(ASCIoArchiveExportTest, UnzipTestsTheArchiveAndListsExactlyItsEntries)
{
    RIVIZED_REQUIRE_TOOL("unzip -v", "unzip");
    const auto collection = collectionForOtherTools();
    ASSERT_EQ(exportCollection(*collection, path("tools.zip")), Algorithm::Success);
    const ToolRun test = runTool("unzip -t " + shellQuoted(path("tools.zip")));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    const ToolRun list = runTool("unzip -Z1 " + shellQuoted(path("tools.zip")) + " | sort");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_EQ(list.output, "L1/Revududu.Body.stl\nL1/ct.nii\nL1/metadata.json\nL1/mr.t1.nii\nL1/tip.stl\n"
                           "L2/Revududu.Body.stl\nL2/ct.nii\nL2/metadata.json\nL2/mr.t1.nii\nL2/tip.stl\n"
                           "metadata.json\n");

    // Python's zipfile checks every entry's CRC and size against its headers.
    const ToolRun python = runTool(std::string(systemPython) +
                                   " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                   "print(z.testzip(), len(z.namelist()))' " +
                                   shellQuoted(path("tools.zip")));
    EXPECT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "None 11\n");
}

namespace
{
/// Progress that notes, at every step, the bytes in the temporary folder and the entries beside
/// the archive.
struct StagingWatch : TestProgress
{
    StagingWatch(Filesystem::Path temporary, Filesystem::Path beside)
        : temporary(std::move(temporary))
        , beside(std::move(beside))
    {
    }
    void taskChanged(const Task& task) override
    {
        TestProgress::taskChanged(task);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.string()))
            if (entry.is_regular_file())
                mostInTemporary = std::max(mostInTemporary, entry.file_size());
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(beside.string()))
            entries += entry.path().filename() != "tmp";
        mostBeside = std::max(mostBeside, entries);
    }
    Filesystem::Path temporary;
    Filesystem::Path beside;
    std::uintmax_t mostInTemporary = 0;
    std::size_t mostBeside = 0;
};
}    // namespace

// An export streams its entries into the archive: the temporary folder takes nothing of it, and
// beside the archive lies nothing but the file being written.
TEST_F(ASCIoArchiveExportTest, AnExportStagesNothingInTheTemporaryFolder)
{
    const auto collection = collectionForOtherTools();
    const Filesystem::Path temporary = folder.path() / "tmp";
    const Filesystem::Path beside = folder.path() / "out";
    Filesystem::createDirectories(temporary);
    Filesystem::createDirectories(beside);
    const TemporaryFolderOverride override(temporary.string());
    StagingWatch watch(temporary, beside);
    const std::string target = (beside / "tools.zip").string();
    ASSERT_EQ(exportCollection(*collection, target, {}, &watch), Algorithm::Success);
    EXPECT_EQ(watch.mostInTemporary, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.string()));
    EXPECT_LE(watch.mostBeside, 1u);
    EXPECT_EQ(Filesystem::Directory(beside).scan(), std::vector<Filesystem::Path>{Filesystem::Path(target)});
    EXPECT_EQ(entriesOf(target).size(), 11u);
}

TEST_F(ASCIoArchiveExportTest, VtkReadsEveryMeshInWorldCoordinates)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import vtk'", "VTK (python3-vtk9)");
    const auto collection = collectionForOtherTools();
    ASSERT_EQ(exportCollection(*collection, path("tools.zip")), Algorithm::Success);
    const Filesystem::Path root = extracted(path("tools.zip"));
    int files = 0;
    for (const AnatomicalStructure* s : collection->anatomicalStructures())
        for (const auto& [key, entry] : s->meshes())
        {
            SCOPED_TRACE(s->identifier() + "/" + key);
            const std::string file = (root / s->identifier() / (key + ".stl")).string();
            const ToolRun run =
                runTool(std::string(systemPython) + " " RIVIZED_TOOL_SCRIPT_DIR "/read_stl.py " + shellQuoted(file));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const nlohmann::json seen = nlohmann::json::parse(run.output);
            EXPECT_EQ(seen["triangles"].get<int>(), entry.value()->numberOfFaces());
            const Geometry::AlignedBox bounds = entry.value()->bounds();
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(seen["bounds"][2 * axis].get<double>(), bounds.min()[axis], 1e-4);
                EXPECT_NEAR(seen["bounds"][2 * axis + 1].get<double>(), bounds.max()[axis], 1e-4);
            }
            ++files;
        }
    EXPECT_EQ(files, 4);
}

TEST_F(ASCIoArchiveExportTest, NibabelReadsEveryImageWithShapeTypeAffineAndScaledValues)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    const auto collection = collectionForOtherTools();
    ASSERT_EQ(exportCollection(*collection, path("tools.zip")), Algorithm::Success);
    const Filesystem::Path root = extracted(path("tools.zip"));
    int files = 0;
    for (const AnatomicalStructure* s : collection->anatomicalStructures())
        for (const auto& [key, entry] : s->images())
        {
            SCOPED_TRACE(s->identifier() + "/" + key);
            const SharedImageSet& set = *entry.value();
            const std::string file = (root / s->identifier() / (key + ".nii")).string();
            const ToolRun run =
                runTool(std::string(systemPython) + " " RIVIZED_TOOL_SCRIPT_DIR "/read_nifti.py " + shellQuoted(file));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const nlohmann::json seen = nlohmann::json::parse(run.output);
            const ImageDescriptor d = set.get(0)->descriptor();
            std::vector<int> shape = {d.width, d.height, d.slices};
            if (set.size() > 1 || d.channels > 1)
                shape.push_back(set.size());
            if (d.channels > 1)
                shape.push_back(d.channels);
            EXPECT_EQ(seen["shape"].get<std::vector<int>>(), shape);
            EXPECT_EQ(seen["dtype"].get<std::string>(), d.pixelType == PixelType::Float ? "float32" : "int16");
            // The host's world is LPS, NIfTI's RAS: x and y change sign.
            const Eigen::Matrix4d affine =
                Eigen::Vector4d(-1, -1, 1, 1).asDiagonal() * set.get(0)->descriptorWorld().pixelToWorldMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(seen["affine"][r][c].get<double>(), affine(r, c), 1e-4) << r << c;
            const auto values = seen["values"].get<std::vector<double>>();
            const std::size_t perFrame = d.numberOfElements();
            ASSERT_EQ(values.size(), perFrame * std::size_t(set.size()));
            for (int f = 0; f < set.size(); ++f)
                for (std::size_t i = 0; i < perFrame; ++i)
                    ASSERT_NEAR(values[std::size_t(f) * perFrame + i], storedValue(*set.get(f), i) / d.scale - d.shift,
                                1e-5);
            ++files;
        }
    EXPECT_EQ(files, 4);
}

TEST_F(ASCIoArchiveExportTest, NamesThatCannotNameArchiveFilesRefuseTheExportWithOneError)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> identifiers;
        std::string meshKey;
        std::string imageKey;
        std::string named;    // the name the error gives in quotes
    };
    const std::string nul("a\0b", 3);
    const std::string longName(300, 'v');
    // With ".stl" or ".nii", one byte more than a file name may take.
    const std::string longKey(252, 'k');
    const Case cases[] = {
        {"empty identifier", {""}, "a", "a", ""},
        {"dot", {"."}, "a", "a", "."},
        {"dot dot", {".."}, "a", "a", ".."},
        {"slash", {"../../escape"}, "a", "a", "../../escape"},
        {"backslash", {"a\\b"}, "a", "a", "a\\b"},
        {"NUL", {nul}, "a", "a", nul},
        // A container file's names are bytes; the archive's are flagged as UTF-8, as its metadata is.
        {"an identifier that is no UTF-8", {"Liver \xff"}, "a", "a", "Liver \xff"},
        {"mesh key of a surrogate, which no UTF-8 holds", {"Liver"}, "k\xed\xa0\x80", "a", "k\xed\xa0\x80"},
        {"a drive's name, which the import takes for an absolute path", {"A:"}, "a", "a", "A:"},
        {"an identifier longer than a file name", {longName}, "a", "a", longName},
        {"the root metadata's name", {"metadata.json"}, "a", "a", "metadata.json"},
        {"a shared identifier", {"Liver", "Spleen", "Liver"}, "a", "a", "Liver"},
        {"mesh key with slash", {"Liver"}, "../a", "a", "../a"},
        {"mesh key dot dot", {"Liver"}, "..", "a", ".."},
        {"mesh key too long with its extension", {"Liver"}, longKey, "a", longKey},
        {"empty image key", {"Liver"}, "a", "", ""},
        {"image key with backslash", {"Liver"}, "a", "x\\y", "x\\y"},
        {"image key too long with its extension", {"Liver"}, "a", longKey, longKey},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GenericASC collection;
        for (const std::string& identifier : c.identifiers)
        {
            auto s = std::make_unique<GenericAnatomicalStructure>(identifier);
            s->meshes().set(c.meshKey, tetrahedron("m", {0, 0, 0}));
            s->images().set(c.imageKey, countingImages(2, 0, Eigen::Matrix4d::Identity()));
            collection.addAnatomicalStructure(std::move(s));
        }
        ASSERT_EQ(collection.size(), int(c.identifiers.size()));
        std::ofstream(path("kept.zip")) << "an earlier file";
        ScopedLogCapture log;
        EXPECT_EQ(exportCollection(collection, path("kept.zip")), Algorithm::Error);
        const auto errors = log.messages(Log::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].category, "RivizedPlugin.ASCIoAlgorithm");
        EXPECT_NE(errors[0].text.find("\"" + c.named + "\""), std::string::npos) << errors[0].text;
        EXPECT_EQ(fileText(path("kept.zip")), "an earlier file");
        EXPECT_FALSE(Filesystem::Path(folder.path().parentPath() / "escape").exists());
    }
    // The container file stores any name; it is the archive that cannot.
    GenericASC collection;
    collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("a/b"));
    EXPECT_EQ(exportCollection(collection, path("names.brx")), Algorithm::Success);
}

// STL stores single-precision numbers and its reader refuses corners that are not finite: such
// a mesh would make the whole archive unreadable, so the export refuses it first, naming it.
// (A container file keeps it.)
TEST_F(ASCIoArchiveExportTest, AMeshWithAVertexStlCannotHoldRefusesTheExportNamingIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        Eigen::Vector3d vertex;
        double scale;    // of the mesh's matrix to world
        std::string where;
    };
    const Case cases[] = {
        {"not a number", {nan, 0, 0}, 1, "(nan, 0, 0)"},
        {"infinite", {0, -infinity, 0}, 1, "(0, -inf, 0)"},
        {"beyond single precision in world coordinates", {0, 0, 1e38}, 10, "(0, 0, 1e+38)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GenericASC collection;
        auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
        auto mesh = tetrahedron("m", {0, 0, 0});
        mesh->addVertex(c.vertex);
        mesh->addFace({0, 1, 4});
        mesh->setMatrixToWorld(Eigen::Vector4d(c.scale, c.scale, c.scale, 1).asDiagonal());
        structure->meshes().set("body", std::move(mesh));
        collection.addAnatomicalStructure(std::move(structure));
        std::ofstream(path("kept.zip")) << "an earlier file";
        ScopedLogCapture log;
        EXPECT_EQ(exportCollection(collection, path("kept.zip")), Algorithm::Error);
        ASSERT_EQ(log.messages(Log::Error).size(), 1u);
        EXPECT_EQ(log.messages(Log::Error)[0].text,
                  "Cannot export mesh \"body\" of structure \"L1\" into an archive: its vertex 4, at " + c.where +
                      " in its own frame, has no position in world coordinates that STL's single-precision numbers "
                      "can hold");
        EXPECT_EQ(fileText(path("kept.zip")), "an earlier file");
        // Without the meshes' files, nothing stands in the way.
        EXPECT_EQ(exportCollection(collection, path("kept.zip"), {.meshes = false, .images = true}),
                  Algorithm::Success);
        EXPECT_EQ(exportCollection(collection, path("kept.brx")), Algorithm::Success);
    }
}

// The archive carries meshes and image sets; whatever else a collection holds stays behind, and
// the export says so, naming where it is.
TEST_F(ASCIoArchiveExportTest, WhatTheArchiveLeavesBehindIsNamedInAWarning)
{
    GenericASC collection;
    collection.setName("Organs");
    collection.keypoints()["centre"] = Eigen::Vector3d(1, 2, 3);
    auto keypointsOnly = std::make_unique<GenericAnatomicalStructure>("L1");
    keypointsOnly->keypoints()["tip"] = Eigen::Vector3d(0, 0, 1);
    auto several = std::make_unique<GenericAnatomicalStructure>("L2");
    several->planes()["mid"].replace(Eigen::Vector4d(0, 0, 1, 0));
    several->pointClouds().set("cloud", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{1, 1, 1}}));
    auto labelled = tetrahedron("m", {0, 0, 0});
    labelled->setFaceLabel(2, 7);
    several->meshes().set("body", std::move(labelled));
    collection.addAnatomicalStructure(std::move(keypointsOnly));
    collection.addAnatomicalStructure(std::move(several));
    auto meshesOnly = std::make_unique<GenericAnatomicalStructure>("L3");
    meshesOnly->meshes().set("body", tetrahedron("m", {0, 0, 0}));
    collection.addAnatomicalStructure(std::move(meshesOnly));

    ScopedLogCapture log;
    ASSERT_EQ(exportCollection(collection, path("organs.zip")), Algorithm::Success);
    std::vector<std::string> warnings;
    for (const Log::Message& m : log.messages(Log::Warning))
        warnings.push_back(m.category + "|" + m.text);
    const auto warning = [](const std::string& what) {
        return "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the " + what + "; a container file (.brx) does";
    };
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            warning("keypoints of the collection \"Organs\" itself"),
                            warning("keypoints of structure \"L1\""),
                            warning("planes and point clouds of structure \"L2\""),
                            warning("face labels of mesh \"body\" of structure \"L2\""),
                        }));
    log.clear();
    ASSERT_EQ(exportCollection(*liverAndSpleen(), path("organs.zip")), Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Warning).empty()) << "meshes alone are all kept";
}

// What the file a collection came from held and nothing reads opens with the promise that a
// save writes it back; an archive has no place for it, and the export names it once per owner,
// the first few parts as the open named them and a count of the rest.
TEST_F(ASCIoArchiveExportTest, ContentKeptUnreadIsNamedOncePerOwner)
{
    GenericASCRevududuFilePlugin plugin;
    std::ostringstream written;
    ASSERT_TRUE(plugin.save(liverAndSpleen().get(), written, nullptr));
    const std::string edited = editedBody(written.str(), [](Properties& root, OwningDataList& elements) {
        root.setParam("peerVersion", "2");
        Properties& liver = *root.subProperties("as_0");
        liver.addSubProperties("peerAnnotations")->setParam("author", "peer");
        liver.subProperties("parameters")->setParam("peerScale", 1.5);
        Properties& spleen = *root.subProperties("as_1");
        for (int i = 0; i < 7; ++i)
            spleen.addSubProperties("peer" + std::to_string(i));
        auto unknown = std::make_unique<UnknownBlock>(777777, ByteBuffer{1, 2, 3});
        unknown->setName("extra");
        elements.add(std::move(unknown));
    });
    ByteBuffer file = fileOfOneBlock(GenericASCRevududuFilePlugin::blockType, "Organs", edited);
    std::optional<OwningDataList> opened = loaded(file);
    ASSERT_TRUE(opened && opened->size() == 1);
    const auto& collection = dynamic_cast<const GenericASC&>(*(*opened)[0]);
    Properties fileProperties;
    fileProperties.setParam("k", "v");
    fileProperties.addSubProperties("peer");

    ScopedLogCapture log;
    ASCIoAlgorithm exporter(collection);
    exporter.setLocation(path("kept.zip"));
    exporter.setKeptFileProperties(fileProperties);
    exporter.compute();
    ASSERT_EQ(exporter.status(), Algorithm::Success);
    const auto warning = [](const std::string& owner, const std::string& parts) {
        return "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the content of " + owner + " kept unread: " +
               parts + "; a container file (.brx) does";
    };
    EXPECT_EQ(categorisedMessages(log, Log::Warning),
              (std::vector<std::string>{
                  warning("the file's own properties", "\"k\" and group \"peer\""),
                  warning("the collection \"Organs\" itself",
                          "parameter \"peerVersion\" and element \"extra\" of block type 777777"),
                  warning("structure \"Liver\"", "group \"peerAnnotations\" and parameter \"peerScale\" of \"parameters\""),
                  warning("structure \"Spleen\"", "group \"peer0\", group \"peer1\", group \"peer2\", group "
                                                 "\"peer3\", group \"peer4\" and 2 more"),
              }));

    // A container file keeps all of it, and says nothing.
    log.clear();
    ASCIoAlgorithm toContainer(collection);
    toContainer.setLocation(path("kept.brx"));
    toContainer.setKeptFileProperties(fileProperties);
    toContainer.compute();
    ASSERT_EQ(toContainer.status(), Algorithm::Success);
    EXPECT_TRUE(log.messages(Log::Warning).empty());
    RevududuFile container(path("kept.brx"));
    ASSERT_TRUE(container.load());
    ASSERT_NE(container.fileProperties(), nullptr);
    EXPECT_EQ(container.fileProperties()->paramNames(), std::vector<std::string>{"k"});
}

// Of many structures that each hold what the archive leaves behind, the first five of each kind
// are named and the rest counted, together with what they hold of it: a collection of any size
// warns in a screenful.
TEST_F(ASCIoArchiveExportTest, WhatManyStructuresLeaveBehindIsNamedForTheFirstFewOfEachKind)
{
    GenericASCRevududuFilePlugin plugin;
    GenericASC collection;
    collection.setName("Many");
    for (int i = 0; i < 8; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        structure->keypoints()["tip"] = Eigen::Vector3d(i, 0, 0);
        // The last also holds planes, which the line for the rest names too.
        if (i == 7)
            structure->planes()["mid"].replace(Eigen::Vector4d(0, 0, 1, 0));
        auto labelled = tetrahedron("m", {0, 0, 0});
        labelled->setFaceLabel(1, 3);
        structure->meshes().set("body", std::move(labelled));
        collection.addAnatomicalStructure(std::move(structure));
    }
    std::ostringstream written;
    ASSERT_TRUE(plugin.save(&collection, written, nullptr));
    const std::string edited = editedBody(written.str(), [](Properties& root, OwningDataList&) {
        for (int i = 0; i < 8; ++i)
            root.subProperties("as_" + std::to_string(i))->addSubProperties("peer");
    });
    ByteBuffer file = fileOfOneBlock(GenericASCRevududuFilePlugin::blockType, "Many", edited);
    std::optional<OwningDataList> opened = loaded(file);
    ASSERT_TRUE(opened && opened->size() == 1);

    ScopedLogCapture log;
    ASCIoAlgorithm exporter(dynamic_cast<const GenericASC&>(*(*opened)[0]));
    exporter.setLocation(path("many.zip"));
    exporter.compute();
    ASSERT_EQ(exporter.status(), Algorithm::Success);
    const auto warning = [](const std::string& what) {
        return "RivizedPlugin.ASCIoAlgorithm|The archive does not keep the " + what + "; a container file (.brx) does";
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(warning("keypoints of structure \"S" + std::to_string(i) + "\""));
    expected.push_back(warning("keypoints and planes of 3 more structures"));
    for (int i = 0; i < 5; ++i)
        expected.push_back(warning("content of structure \"S" + std::to_string(i) + "\" kept unread: group \"peer\""));
    expected.push_back(warning("content of 3 more structures kept unread"));
    for (int i = 0; i < 5; ++i)
        expected.push_back(warning("face labels of mesh \"body\" of structure \"S" + std::to_string(i) + "\""));
    expected.push_back(warning("face labels of 3 more meshes"));
    EXPECT_EQ(categorisedMessages(log, Log::Warning), expected);
}

TEST_F(ASCIoArchiveExportTest, ProgressReportsFiveStepsAndCancellationWritesNothing)
{
    const auto collection = collectionForOtherTools();
    TestProgress progress;
    ASSERT_EQ(exportCollection(*collection, path("done.zip"), {.meshes = true, .images = true}, &progress), Algorithm::Success);
    // Each kind of entry reports within the export's steps, entry by entry.
    std::vector<std::tuple<std::string, int, int, bool>> tasks;
    for (const TestProgress::Record& record : progress.records())
        tasks.emplace_back(record.description, record.steps, record.currentStep, record.open);
    using Task = std::tuple<std::string, int, int, bool>;
    EXPECT_EQ(tasks, (std::vector<Task>{{"Exporting ASC...", 5, 5, false},
                                        {"Writing meshes", 4, 4, false},
                                        {"Writing image sets", 4, 4, false},
                                        {"Writing structure metadata", 2, 2, false}}));
    const int polls = progress.polls();
    ASSERT_GT(polls, 3);

    // Cancelled at every poll in turn: a failure without a message, no archive, an earlier file
    // whole, and no temporary file left behind.
    const std::string before = entryText(path("done.zip"), "metadata.json");
    const Filesystem::Path temporary = folder.path() / "tmp";
    Filesystem::createDirectories(temporary);
    const TemporaryFolderOverride override(temporary.string());
    for (int poll = 0; poll < polls; ++poll)
    {
        SCOPED_TRACE(poll);
        TestProgress cancelling(poll);
        ScopedLogCapture log;
        EXPECT_EQ(exportCollection(*collection, path("new.zip"), {.meshes = true, .images = true}, &cancelling), Algorithm::Error);
        EXPECT_FALSE(Filesystem::Path(path("new.zip")).exists());
        TestProgress cancellingAgain(poll);
        EXPECT_EQ(exportCollection(*collection, path("done.zip"), {.meshes = true, .images = true}, &cancellingAgain), Algorithm::Error);
        EXPECT_EQ(entryText(path("done.zip"), "metadata.json"), before);
        EXPECT_TRUE(log.messages(Log::Error).empty());
        EXPECT_TRUE(Filesystem::Directory(temporary).scan().empty());
    }
}

TEST_F(ASCIoArchiveExportTest, AWriterThatFailsFailsTheExportAndKeepsTheEarlierArchive)
{
    auto collection = liverAndSpleen();
    ASSERT_EQ(exportCollection(*collection, path("organs.zip")), Algorithm::Success);
    const std::vector<std::string> before = entriesOf(path("organs.zip"));
    // NIfTI has no place for frames of different grids in one file.
    auto differing = countingImages(2, 0, Eigen::Matrix4d::Identity());
    differing->add(countingImages(3, 0, Eigen::Matrix4d::Identity())->getShared(0));
    collection->anatomicalStructure(1)->images().set("differing", std::move(differing));
    ScopedLogCapture log;
    EXPECT_EQ(exportCollection(*collection, path("organs.zip")), Algorithm::Error);
    EXPECT_FALSE(log.messages(Log::Error).empty()) << "the writer says why";
    EXPECT_EQ(entriesOf(path("organs.zip")), before);
    // Left out, it is only listed.
    EXPECT_EQ(exportCollection(*collection, path("organs.zip"), {.meshes = true, .images = false}), Algorithm::Success);

    // A location whose folder does not exist cannot take the archive.
    EXPECT_EQ(exportCollection(*collection, path("missing/organs.zip")), Algorithm::Error);
}
