#include "io/GenericASCRevududuFilePlugin.h"

#include "display/ASCDisplayOptions.h"
#include "io/NestedRevududuFile.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/SignalBlocker.h"
#include "platform/data/UnrestoredDataComponents.h"
#include "tests/display/DisplayOptionsTesting.h"
#include "tests/io/CollectionFiles.h"
#include "tests/model/CollectionTestSupport.h"

#include <algorithm>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
constexpr const char* factoryCategory = "AnatomicalPlugin.AnatomicalStructureFactory";

struct GenericASCRevududuFilePluginTest : ::testing::Test
{
    GenericASCRevududuFilePluginTest() { initialisePlugin(); }

    GenericASCRevududuFilePlugin plugin;
    ScopedLogCapture log;

    /// The block body the plug-in writes for the collection.
    std::string body(const GenericASC& collection)
    {
        std::ostringstream out;
        EXPECT_TRUE(plugin.save(&collection, out, nullptr));
        return out.str();
    }
    /// A block body made by hand: a nested file with these properties and no elements.
    static std::string body(Properties root)
    {
        std::ostringstream out;
        EXPECT_TRUE(NestedRevududuFile::write(DataList(), std::move(root), out));
        return out.str();
    }
    /// Reads a body into a new collection of the block type.
    std::unique_ptr<GenericASC> read(const std::string& bytes, std::uint32_t type = GenericASCRevududuFilePlugin::blockType,
                                     bool* result = nullptr, std::streamoff* position = nullptr)
    {
        return readBlock<GenericASC>(plugin, type, bytes, result, position);
    }
    std::vector<std::string> messages(int level) const { return categorisedMessages(log, level); }
};

Properties rootWithStructures(std::vector<std::string> serializationIDs)
{
    Properties root;
    root.setParam("NAnatomicalStructures", int(serializationIDs.size()));
    for (std::size_t i = 0; i < serializationIDs.size(); ++i)
    {
        Properties* group = root.addSubProperties(fmt::format("as_{}", i));
        group->setParam("serializationID", serializationIDs[i]);
        group->addSubProperties("keypoints");
        group->setParam("Identifier", fmt::format("S{}", i));
    }
    return root;
}
}    // namespace

TEST_F(GenericASCRevududuFilePluginTest, ABlockFollowedByOtherBytesLeavesTheStreamRightAfterTheNestedFile)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", richStructure("L1", 3));
    const std::string block = body(collection);
    for (std::uint32_t type : {GenericASCRevududuFilePlugin::blockType, GenericASCRevududuFilePlugin::acceptedBlockType})
    {
        bool ok = false;
        std::streamoff position = 0;
        const auto back = read(block + "next block", type, &ok, &position);
        EXPECT_TRUE(ok);
        EXPECT_EQ(position, std::streamoff(block.size()));
        EXPECT_TRUE(plugin.loadCustomProperties(back.get(), nullptr));
        expectEqualCollections(collection, *back);
    }
    // Any seekable stream will do, not only the host's in-memory one.
    std::istringstream stream(block + "next block");
    GenericASC fromStream;
    EXPECT_TRUE(plugin.load(GenericASCRevududuFilePlugin::blockType, &fromStream, stream, nullptr));
    EXPECT_EQ(stream.tellg(), std::streampos(block.size()));
    EXPECT_EQ(fromStream.numAnatomicalStructures(), 1);
    EXPECT_EQ(plugin.loadInstance(628004, 0), nullptr);
    EXPECT_EQ(plugin.saveType(&collection), 624004u);
    EXPECT_EQ(plugin.saveType(nullptr), 0u);
    EXPECT_TRUE(messages(Log::Warning).empty());
}

TEST_F(GenericASCRevududuFilePluginTest, ACollectionWithoutStructuresWritesItsCountsAndMarker)
{
    GenericASC collection;
    collection.keypoints()["own"] = Eigen::Vector3d(1, 2, 3);
    const std::string bytes = body(collection);
    ByteBuffer buffer(bytes.begin(), bytes.end());
    RevududuFile nested(buffer);
    ASSERT_TRUE(nested.load(-1));
    const Properties& root = *nested.fileProperties();
    int version = -5, count = -5;
    std::string marker;
    EXPECT_TRUE(root.param("Version", version) && version == 0);
    EXPECT_TRUE(root.param("NAnatomicalStructures", count) && count == 0);
    EXPECT_TRUE(root.param("ASCDisplayOptionsVersionForUpgrade", marker) && marker == "1.0");
    EXPECT_NE(root.subProperties("keypoints"), nullptr) << "the collection's own objects are in the root";

    const auto back = read(bytes);
    EXPECT_EQ(back->numAnatomicalStructures(), 0);
    EXPECT_EQ(back->keypoints()["own"].value(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(back->attributes().paramNames(), std::vector<std::string>{"ASCDisplayOptionsVersionForUpgrade"})
        << "until the custom properties are loaded";
}

TEST_F(GenericASCRevududuFilePluginTest, VersionsOtherThanOursAreReadWithAWarning)
{
    for (int version : {1, -1})
    {
        Properties root = rootWithStructures({""});
        root.setParam("Version", version);
        bool ok = false;
        EXPECT_EQ(read(body(root), 624004, &ok)->numAnatomicalStructures(), 1);
        EXPECT_TRUE(ok);
    }
    read(body(rootWithStructures({})));
    EXPECT_EQ(messages(Log::Warning),
              (std::vector<std::string>{
                  std::string(factoryCategory) + "|GenericASC has version: 1 which is newer than your software supports: 0. "
                                          "Attemption to load anyway",
                  std::string(factoryCategory) + "|GenericASC has version: -1 which is older than what your software "
                                          "supports: 0. Attemption to load anyway"}));
}

TEST_F(GenericASCRevududuFilePluginTest, AStructureOfAnUnregisteredTypeIsSkipped)
{
    const auto back = read(body(rootWithStructures({"", "revududu.GenericAnatomicalStructure", "nobody.Type", ""})));
    EXPECT_EQ(identifiers(*back), (std::vector<std::string>{"S0", "S1", "S3"}));
    const std::vector<std::string> warnings = messages(Log::Warning);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), std::string(factoryCategory) + "|Failed to construct anatomical structure #2, attempting to skip");
}

TEST_F(GenericASCRevududuFilePluginTest, CorruptCountsAndMissingGroupsAreSkippedNotFollowed)
{
    Properties missingCount = rootWithStructures({""});
    missingCount.removeParam("NAnatomicalStructures");
    bool ok = true;
    EXPECT_EQ(read(body(missingCount), 624004, &ok)->numAnatomicalStructures(), 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const Log::Message& m) { return m.level > Log::Debug; }))
        << "a missing count fails silently";

    // Far more structures announced than groups: the loop ends with the groups.
    Properties huge = rootWithStructures({"", ""});
    huge.setParam("NAnatomicalStructures", std::uint64_t(1) << 62);
    EXPECT_EQ(read(body(huge), 624004, &ok)->numAnatomicalStructures(), 2);
    EXPECT_TRUE(ok);

    Properties gap = rootWithStructures({"", "", ""});
    gap.deleteSubProperty(gap.subProperties("as_1"));
    gap.addSubProperties("extra");
    EXPECT_EQ(identifiers(*read(body(gap), 624004, &ok)), (std::vector<std::string>{"S0", "S2"}));
    EXPECT_EQ(messages(Log::Error), std::vector<std::string>{"|Failed loading anatomical structure 1"});
}

TEST_F(GenericASCRevududuFilePluginTest, UnreadableNestedFilesFailWithTheirMessages)
{
    bool ok = true;
    read("not a container file", 624004, &ok);
    EXPECT_FALSE(ok);
    ByteBuffer bytes;
    RevududuFile(bytes).save(DataList());
    read(std::string(bytes.begin(), bytes.end()), 624004, &ok);
    EXPECT_FALSE(ok);
    const std::vector<std::string> errors = messages(Log::Error);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], std::string(factoryCategory) + "|Failed to load RevududuFile data.");
    EXPECT_EQ(errors.back(), std::string(factoryCategory) + "|Failed to load properties");
}

TEST_F(GenericASCRevududuFilePluginTest, ANestedFileThatCannotBeWrittenWritesNothing)
{
    GenericASC collection;
    auto unsavable = std::make_unique<SharedImageSet>();
    unsavable->add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
    collection.images().set("gone", std::move(unsavable));
    std::ostringstream out;
    EXPECT_FALSE(plugin.save(&collection, out, nullptr));
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(messages(Log::Error).back(), std::string(factoryCategory) + "|Failed to save RevududuFile data.");
    EXPECT_FALSE(plugin.save(nullptr, out, nullptr));
}

TEST_F(GenericASCRevududuFilePluginTest, CustomPropertiesUpgradeOlderDisplayOptionsAndDropTheMarker)
{
    const std::string hidden = "Revududu System Hidden Attributes";
    auto prepare = [&](GenericASC& collection, int version, bool marker) {
        ASCDisplayOptions& options = collection.components().getOrCreate<ASCDisplayOptions>();
        const std::vector<std::string> names = sheetNames(options);
        for (const std::string& name : names)
            options.removeStyleSheetsByName(name);
        for (const std::string& name : {std::string("Default Values"), hidden, std::string("Mine")})
            options.addStyleSheet(RivizedPlugin::StyleSheet(name), std::nullopt);
        options.version.setValue(version);
        if (marker)
            collection.attributes().setParam("ASCDisplayOptionsVersionForUpgrade", std::string("1.0"));
        return &options;
    };
    // version, marker, sheets afterwards
    struct Case
    {
        int version;
        bool marker;
        bool upgraded;
    };
    for (const Case c : {Case{1, true, true}, Case{2, true, false}, Case{2, false, true}})
    {
        GenericASC collection;
        ASCDisplayOptions* options = prepare(collection, c.version, c.marker);
        EXPECT_TRUE(plugin.loadCustomProperties(&collection, nullptr));
        EXPECT_EQ(sheetNames(*options).back(), c.upgraded ? hidden : "Mine");
        EXPECT_EQ(options->version.value(), 2);
        EXPECT_FALSE(collection.attributes().hasParam("ASCDisplayOptionsVersionForUpgrade"));
    }
}

TEST_F(GenericASCRevududuFilePluginTest, DisplayOptionsStoredUnderTheOlderNameAreAdopted)
{
    GenericASC source;
    ASCDisplayOptions& stored = source.components().getOrCreate<ASCDisplayOptions>();
    stored.showPlanes.setValue(true);
    Properties older;
    stored.configuration(&older);

    GenericASC collection;
    Properties components;
    components.addSubProperties("SpineDataDisplayOptions", older);
    components.addSubProperties("SomeoneElses")->setParam("x", 1);
    collection.components().configure(&components);
    ASSERT_NE(collection.components().get<UnrestoredDataComponents>(), nullptr);
    ASSERT_FALSE(collection.components().get<ASCDisplayOptions>()->showPlanes.value());
    EXPECT_TRUE(plugin.loadCustomProperties(&collection, nullptr));

    EXPECT_TRUE(collection.components().get<ASCDisplayOptions>()->showPlanes.value());
    const auto& entries = collection.components().get<UnrestoredDataComponents>()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "SomeoneElses");
}

namespace
{
// A sheet edit that the parameters have not followed, as a stored file may hold it.
Edit storedRule(const char* sheet, const char* rule, std::function<void(Properties&)> edit)
{
    return [=](ASCDisplayOptions& o) {
        SignalBlocker unread(o.styleSheets.signalValueChanged);
        declare(sheet, rule, edit)(o);
    };
}

std::function<void(Properties&)> flags(std::vector<std::pair<const char*, bool>> values)
{
    return [=](Properties& d) {
        for (const auto& [name, value] : values)
            d.setParam(name, value);
    };
}
}    // namespace

TEST_F(GenericASCRevududuFilePluginTest, DisplayOptionsComeBackAsStoredWhereSheetsAndParametersDisagree)
{
    using ImageMode = ASCDisplayOptions::ImageDisplayMode;
    const std::pair<std::string, Edit> cases[] = {
        {"a new collection", [](ASCDisplayOptions&) {}},
        {"alpha", storedRule(defaultsSheet, "*", [](Properties& d) { d.setParam("alpha", 0.4); })},
        {"mesh render mode",
         storedRule(defaultsSheet, "Meshes", flags({{"visibility_surface", false}, {"visibility_wireframe", true}}))},
        {"cross sections", storedRule(defaultsSheet, "Meshes", flags({{"visibility_cross_section", true}}))},
        {"mesh material",
         storedRule(defaultsSheet, "Meshes", [](Properties& d) { d.setParam("material_mode", std::string("texture")); })},
        {"planes", storedRule(defaultsSheet, "Planes", flags({{"visibility", true}}))},
        {"labels", storedRule(defaultsSheet, "Keypoints", flags({{"show_label_text", true}}))},
        {"debug labels", storedRule(defaultsSheet, "Keypoints", flags({{"show_label_text_debug", true}}))},
        {"images", storedRule(defaultsSheet, "Images", flags({{"visibility", true}}))},
        {"focused images", storedRule(selectionSheet, "Images:focus", flags({{"visibility", false}}))},
        {"splines", storedRule(defaultsSheet, "Splines", flags({{"visibility", false}}))},
        {"point clouds", storedRule(defaultsSheet, "PointClouds", flags({{"visibility", false}}))},
        {"point-cloud material",
         storedRule(defaultsSheet, "PointClouds", [](Properties& d) { d.setParam("material_mode", std::string("label")); })},
        {"graphs",
         storedRule(defaultsSheet, "Graphs",
                    flags({{"visibility_point", true}, {"visibility_line", false}, {"visibility_circle_visualization", true}}))},
        {"parameters set by the user",
         [](ASCDisplayOptions& o) {
             o.meshRenderMode.setValue(GlMesh::RenderMode3d::Intersection);
             o.showImages.setValue(ImageMode::All);
             o.graphRenderMode.setValue(ASCDisplayOptions::GraphRenderMode::None);
             o.meshAlpha.setValue(0.6);
         }},
    };
    for (const auto& [label, edit] : cases)
    {
        SCOPED_TRACE(label);
        GenericASC collection;
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("L1"));
        edit(collection.components().getOrCreate<ASCDisplayOptions>());
        ByteBuffer first = saved(DataList{&collection});

        std::optional<OwningDataList> read = loaded(first);
        ASSERT_TRUE(read && read->size() == 1);
        auto* again = dynamic_cast<GenericASC*>((*read)[0]);
        ASSERT_NE(again, nullptr);
        const ASCDisplayOptions& original = *collection.components().get<ASCDisplayOptions>();
        const ASCDisplayOptions& restored = *again->components().get<ASCDisplayOptions>();
        EXPECT_EQ(declarationLines(restored), declarationLines(original));
        EXPECT_EQ(parameterValues(restored), parameterValues(original));
        EXPECT_TRUE(saved(DataList{again}) == first) << "saved again byte for byte";
    }
}
