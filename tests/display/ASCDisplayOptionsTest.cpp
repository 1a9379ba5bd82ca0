#include "display/ASCDisplayOptions.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/data/Mesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Revududu;
using Attribute = PropertiesDetail::Attribute;
using Attributes = std::vector<Attribute>;

namespace
{
Properties configurationOf(const ASCDisplayOptions& options)
{
    Properties tree;
    options.configuration(&tree);
    return tree;
}

/// Changes one parameter of the options away from its default.
using Edit = std::function<void(ASCDisplayOptions&)>;

std::vector<std::string> sheetNames(const ASCDisplayOptions& options)
{
    std::vector<std::string> names;
    for (const RivizedPlugin::StyleSheet& sheet : options.styleSheets)
        names.push_back(sheet.name.value());
    return names;
}

const std::vector<std::string> builtInSheets = {
    "Default Values", "Revududu System Selection behavior", "Revududu System Projective visualization",
    "Revududu System Default Rivized Colors", "Revududu System Hidden Attributes"};

RivizedPlugin::Selector selector(const std::string& text)
{
    return RivizedPlugin::Selector::parse(text).value();
}

void set(Properties& declarations, const std::string& name, const std::string& value)
{
    declarations.setParam(name, value);
}
}    // namespace

TEST(ASCDisplayOptionsTest, ParametersWithDefaultsLabelsAndEditorHints)
{
    const ASCDisplayOptions options;
    EXPECT_EQ(options.id(), "ASCDisplayOptions");

    std::vector<std::string> registered;
    for (const ParameterBase* p : options.parameters())
        registered.push_back(p->name());
    EXPECT_EQ(registered, (std::vector<std::string>{"StyleSheets", "meshRenderMode", "meshMaterialMode", "drawMeshCrossSections",
                                                    "meshAlpha", "showLabels", "showDebugLabels", "showImages",
                                                    "showSplines", "showPointclouds", "pointcloudMaterialMode",
                                                    "showPlanes", "graphRenderMode", "version"}));

    struct Row
    {
        std::string name;
        double value;
        PropertiesDetail::ParamType type;
        Attributes attributes;
    };
    const auto enumeration = PropertiesDetail::Enumeration;
    const auto none = PropertiesDetail::NoType;
    const Row rows[] = {
        {"meshRenderMode", 0, enumeration,
         {{"label", "Mesh render mode"}, {"values", "Surface, Surface and Wireframe, Wireframe, Intersection"}}},
        {"meshMaterialMode", 0, enumeration,
         {{"label", "Mesh material mode"}, {"values", "Uniform, Color, Texture, Shader, Face Label, Vertex Label"}}},
        {"drawMeshCrossSections", 0, none, {{"label", "Draw mesh cross sections"}}},
        {"meshAlpha", 1, none, {{"label", "Default alpha"}, {"max", "1.000000"}, {"min", "0.000000"}, {"step", "0.1"}}},
        {"showLabels", 0, none, {}},
        {"showDebugLabels", 0, none, {}},
        {"showImages", 0, enumeration, {{"label", "Show images"}, {"values", "None, Focus, All, Other"}}},
        {"showSplines", 1, none, {{"label", "Show splines"}}},
        {"showPointclouds", 1, none, {{"label", "Show point clouds"}}},
        {"pointcloudMaterialMode", 0, enumeration,
         {{"label", "Point cloud material mode"}, {"values", "Uniform, Texture, Color, Label"}}},
        {"showPlanes", 0, none, {{"label", "Show planes"}}},
        {"graphRenderMode", 1, enumeration,
         {{"label", "Graph render mode"}, {"values", "None, CurveEdges, DiameterEdges, Other"}}},
        {"version", 2, none, {{"hidden", "true"}}},
    };
    const Properties tree = configurationOf(options);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        double value = -1;
        ASSERT_TRUE(tree.param(row.name, value));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(tree.paramType(row.name), row.type);
        EXPECT_EQ(tree.paramAttributes(row.name), row.attributes);
    }
}

TEST(ASCDisplayOptionsTest, VersionIsWrittenWithTheHiddenAttributeOnly)
{
    ASCDisplayOptions options;
    options.version.setAttribute("label", "Version");
    EXPECT_EQ(configurationOf(options).paramAttributes("version"), (Attributes{{"hidden", "true"}}));
}

TEST(ASCDisplayOptionsTest, ConfigureReadsWhatIsThereAndAnnouncesTheChange)
{
    ASCDisplayOptions options;
    int announced = 0;
    options.signalParametersChanged.connect([&announced] { ++announced; });

    options.configure(nullptr);
    EXPECT_EQ(announced, 1) << "announced also without a tree";
    const Properties empty;
    options.configure(&empty);
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(options == ASCDisplayOptions());

    Properties partial;
    partial.setParam("meshAlpha", 0.5);
    partial.setParam("showImages", 2);
    options.configure(&partial);
    EXPECT_EQ(options.meshAlpha.value(), 0.5);
    EXPECT_EQ(options.showImages.value(), ASCDisplayOptions::ImageDisplayMode::All);
    EXPECT_EQ(options.graphRenderMode.value(), ASCDisplayOptions::GraphRenderMode::CurveEdges) << "absent: unchanged";
    EXPECT_TRUE(options.showSplines.value());
}

TEST(ASCDisplayOptionsTest, EqualityComparesTheTenDisplayValuesOnly)
{
    const std::pair<std::string, Edit> differing[] = {
        {"showPlanes", [](ASCDisplayOptions& o) { o.showPlanes.setValue(true); }},
        {"meshRenderMode", [](ASCDisplayOptions& o) { o.meshRenderMode.setValue(GlMesh::RenderMode3d::Wireframe); }},
        {"showImages", [](ASCDisplayOptions& o) { o.showImages.setValue(ASCDisplayOptions::ImageDisplayMode::Focus); }},
        {"showSplines", [](ASCDisplayOptions& o) { o.showSplines.setValue(false); }},
        {"showPointclouds", [](ASCDisplayOptions& o) { o.showPointclouds.setValue(false); }},
        {"pointcloudMaterialMode",
         [](ASCDisplayOptions& o) { o.pointcloudMaterialMode.setValue(GlPointCloud::MaterialMode::Label); }},
        {"meshMaterialMode", [](ASCDisplayOptions& o) { o.meshMaterialMode.setValue(GlMesh::MaterialMode::FaceLabel); }},
        {"meshAlpha", [](ASCDisplayOptions& o) { o.meshAlpha.setValue(0.99); }},
        {"drawMeshCrossSections", [](ASCDisplayOptions& o) { o.drawMeshCrossSections.setValue(true); }},
        {"graphRenderMode", [](ASCDisplayOptions& o) { o.graphRenderMode.setValue(ASCDisplayOptions::GraphRenderMode::None); }},
    };
    const std::pair<std::string, Edit> ignored[] = {
        {"showLabels", [](ASCDisplayOptions& o) { o.showLabels.setValue(true); }},
        {"showDebugLabels", [](ASCDisplayOptions& o) { o.showDebugLabels.setValue(true); }},
        {"version", [](ASCDisplayOptions& o) { o.version.setValue(1); }},
    };
    const ASCDisplayOptions reference;
    for (const auto& [name, edit] : differing)
    {
        SCOPED_TRACE(name);
        ASCDisplayOptions changed;
        edit(changed);
        EXPECT_FALSE(changed == reference);
        EXPECT_FALSE(changed.equals(reference));
    }
    for (const auto& [name, edit] : ignored)
    {
        SCOPED_TRACE(name);
        ASCDisplayOptions changed;
        edit(changed);
        EXPECT_TRUE(changed == reference);
        EXPECT_TRUE(changed.equals(reference));
    }
}

TEST(ASCDisplayOptionsTest, CopiesTakeEveryValueThroughTheConfiguration)
{
    ASCDisplayOptions source;
    source.meshMaterialMode.setValue(GlMesh::MaterialMode::VertexLabel);
    source.meshAlpha.setValue(0.3);
    source.showLabels.setValue(true);
    source.version.setValue(1);

    auto expectCopy = [&source](const ASCDisplayOptions& copy) {
        EXPECT_TRUE(copy == source);
        EXPECT_TRUE(copy.showLabels.value()) << "copied although equality ignores it";
        EXPECT_EQ(copy.version.value(), 1);
        EXPECT_EQ(configurationOf(copy), configurationOf(source));
    };
    {
        SCOPED_TRACE("copy constructor");
        expectCopy(ASCDisplayOptions(source));
    }
    {
        SCOPED_TRACE("assignment");
        ASCDisplayOptions assigned;
        assigned = source;
        expectCopy(assigned);
    }
    {
        SCOPED_TRACE("clone");
        std::unique_ptr<DataComponentBase> clone = source.clone();
        auto* typed = dynamic_cast<ASCDisplayOptions*>(clone.get());
        ASSERT_NE(typed, nullptr);
        expectCopy(*typed);
    }
    {
        SCOPED_TRACE("assign");
        ASCDisplayOptions assigned;
        EXPECT_TRUE(assigned.assign(source));
        expectCopy(assigned);
    }
}

TEST(ASCDisplayOptionsTest, NewOptionsHoldTheBuiltInSheetsInOrder)
{
    const ASCDisplayOptions options;
    EXPECT_EQ(sheetNames(options), builtInSheets);
    for (const RivizedPlugin::StyleSheet& sheet : options.styleSheets)
        EXPECT_TRUE(sheet.enabled.value()) << sheet.name.value();

    // One block per sheet, in list order, in the layout of a sheet's configuration.
    const Properties tree = configurationOf(options);
    const std::vector<Properties*> blocks = tree.subPropertiesAll("StyleSheets");
    ASSERT_EQ(blocks.size(), 5u);
    std::string name;
    EXPECT_TRUE(blocks[4]->param("name", name));
    EXPECT_EQ(name, "Revududu System Hidden Attributes");
    bool enabled = false;
    EXPECT_TRUE(blocks[0]->param("enabled", enabled) && enabled);
}

TEST(ASCDisplayOptionsTest, ConfigureReplacesTheSheetsOnlyFromStoredSheets)
{
    ASCDisplayOptions source;
    source.styleSheets[0].appendOrModify(selector("Meshes"), [](Properties& d) { set(d, "color", "red"); });
    source.styleSheets[2].enabled.setValue(false);
    Properties tree = configurationOf(source);
    while (tree.subPropertiesAll("StyleSheets").size() > 3)
        tree.deleteSubProperty(tree.subPropertiesAll("StyleSheets").back());

    ASCDisplayOptions options;
    int listChanges = 0;
    options.styleSheets.signalValueChanged.connect([&listChanges] { ++listChanges; });
    options.configure(&tree);
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(sheetNames(options), (std::vector<std::string>(builtInSheets.begin(), builtInSheets.begin() + 3)));
    EXPECT_FALSE(options.styleSheets[2].enabled.value());
    ASSERT_EQ(options.styleSheets[0].styleRules.size(), 1u);
    EXPECT_EQ(options.styleSheets[0].styleRules[0].selector().str(), "Meshes");

    Properties withoutSheets;
    withoutSheets.setParam("showPlanes", true);
    options.configure(&withoutSheets);
    EXPECT_EQ(options.styleSheets.size(), 3u) << "a tree without sheets leaves them";
    EXPECT_TRUE(options.showPlanes.value());

    // A component without sheets writes none, so a copy of it keeps its own built-in sheets.
    while (!options.styleSheets.empty())
        options.styleSheets.eraseImpl(options.styleSheets.begin());
    EXPECT_TRUE(configurationOf(options).subPropertiesAll("StyleSheets").empty());
    EXPECT_EQ(sheetNames(ASCDisplayOptions(options)), builtInSheets);
}

TEST(ASCDisplayOptionsTest, AllStylesListsTheRulesOfEnabledSheetsInOrder)
{
    ASCDisplayOptions options;
    options.styleSheets[0].appendOrModify(selector("*"), [](Properties&) {});
    options.styleSheets[0].appendOrModify(selector("Meshes"), [](Properties&) {});
    options.styleSheets[1].appendOrModify(selector("*:focus"), [](Properties&) {});
    options.styleSheets[4].appendOrModify(selector("Planes"), [](Properties&) {});
    options.styleSheets[1].enabled.setValue(false);

    std::vector<std::string> selectors;
    for (const RivizedPlugin::StyleSheet::StyleRule* rule : options.allStyles())
        selectors.push_back(rule->selector().str());
    EXPECT_EQ(selectors, (std::vector<std::string>{"*", "Meshes", "Planes"}));
}

TEST(ASCDisplayOptionsTest, CombinedStylesMatchTheStructureTheEntryAndTheStates)
{
    ASCDisplayOptions options;
    RivizedPlugin::StyleSheet& defaults = options.styleSheets[0];
    defaults.appendOrModify(selector("*"), [](Properties& d) {
        set(d, "color", "white");
        set(d, "allow_object_attributes_override", "1");
    });
    defaults.appendOrModify(selector("Meshes"), [](Properties& d) { set(d, "line_width", "1"); });
    options.styleSheets[1].appendOrModify(selector("*:focus"), [](Properties& d) { set(d, "visibility_outline", "1"); });
    options.styleSheets[3].appendOrModify(selector("Meshes#L1"), [](Properties& d) { set(d, "color", "red"); });
    options.styleSheets[4].appendOrModify(selector("*[hidden=\"true\"]"), [](Properties& d) { set(d, "visibility", "0"); });
    options.styleSheets[4].appendOrModify(selector("Meshes[[hidden_3d=\"true\"]]"),
                                          [](Properties& d) { set(d, "visibility_surface", "0"); });

    GenericAnatomicalStructure structure("L1.left");
    structure.attributes().setParam("hidden", std::string("TRUE"));
    Properties entryAttributes;
    entryAttributes.setParam("hidden_3d", std::string("true"));
    entryAttributes.setParam("color", std::string("blue"));
    structure.meshes().set("surface", std::make_unique<Mesh>());
    structure.meshes()["surface"].modify([&entryAttributes](Properties& a) { a = entryAttributes; });

    std::string text;
    const Properties mesh = options.combinedStyles(structure, RivizedPlugin::ContentType::Meshes, "surface",
                                                   std::set<std::string>{"focus"});
    EXPECT_TRUE(mesh.param("color_surface", text));
    EXPECT_EQ(text, "0.000000 0.000000 1.000000 1.000000") << "the entry's own colour wins";
    EXPECT_TRUE(mesh.param("line_width", text));
    EXPECT_TRUE(mesh.param("visibility_outline", text));
    EXPECT_TRUE(mesh.param("visibility", text) && text == "0") << "structure attribute";
    EXPECT_TRUE(mesh.param("visibility_surface", text) && text == "0") << "entry attribute";

    // No entry under the key: no object attributes, no override; no states: no ":focus".
    const Properties missing =
        options.combinedStyles(structure, RivizedPlugin::ContentType::Meshes, "other", std::nullopt);
    EXPECT_TRUE(missing.param("color", text));
    EXPECT_EQ(text, "1.000000 0.000000 0.000000 1.000000");

    options.styleSheets[4].enabled.setValue(false);
    const Properties keypoint =
        options.combinedStyles(structure, RivizedPlugin::ContentType::Keypoints, "surface", std::nullopt);
    EXPECT_TRUE(keypoint.param("color", text));
    EXPECT_EQ(text, "1.000000 1.000000 1.000000 1.000000");
    EXPECT_FALSE(keypoint.hasParam("line_width"));
    EXPECT_FALSE(keypoint.hasParam("visibility"));
    EXPECT_FALSE(keypoint.hasParam("visibility_outline")) << "no states given: not focused";
}
