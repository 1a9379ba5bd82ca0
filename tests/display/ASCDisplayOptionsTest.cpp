/*
 * Checks the display options as a whole: their registered parameters, how these and the style
 * sheets travel through a configuration tree, and what counts as equal. Parameters and sheets are
 * coupled, so a change of the sheet list makes parameters such as "graphRenderMode" be read from
 * the rules, and several tests trigger that first to start from an agreed state. Copying,
 * assigning and cloning go through the same tree as loading, so they share its rules: an absent
 * parameter stays as it is, and stored sheets replace the whole list. A helper builds options with
 * edits in both halves, which the copy and JSON tests then compare with their results.
 */
#include "display/ASCDisplayOptions.h"

#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Revududu;
using namespace Revududu::Testing;
using Attribute = PropertiesDetail::Attribute;
using Attributes = std::vector<Attribute>;
using RivizedPlugin::StyleSheet;

TEST(ASCDisplayOptionsTest, ParametersWithDefaultsLabelsAndEditorHints)
{
    const ASCDisplayOptions options;
    EXPECT_EQ(options.id(), "ASCDisplayOptions");

    std::vector<std::string> registered;
    for (const ParameterBase* p : options.parameters())
        registered.push_back(p->name());
    // The order is part of the expectation, and the sheet list is itself a registered parameter,
    // ahead of the others.
    EXPECT_EQ(registered, (std::vector<std::string>{
                              "StyleSheets", "meshRenderMode", "meshMaterialMode", "drawMeshCrossSections", "meshAlpha",
                              "showLabels", "showDebugLabels", "showImages", "showSplines", "showPointclouds",
                              "pointcloudMaterialMode", "showPlanes", "graphRenderMode", "version"}));

    struct Row
    {
        std::string name;
        double value;
        int type;
        Attributes attributes;
    };
    // Values are read as double whatever the parameter holds, so switches appear as 0 or 1 and
    // modes as a zero-based position in their "values" text: 2 in "None, CurveEdges,
    // DiameterEdges, Other" is DiameterEdges. Attributes are compared as ordered lists of text, so
    // "1.000000" and "0.1" must match character by character.
    const Row rows[] = {
        {"meshRenderMode",
         0,
         8,
         {{"label", "Mesh render mode"}, {"values", "Surface, Surface and Wireframe, Wireframe, Intersection"}}},
        {"meshMaterialMode",
         0,
         8,
         {{"label", "Mesh material mode"}, {"values", "Uniform, Color, Texture, Shader, Face Label, Vertex Label"}}},
        {"drawMeshCrossSections", 0, 0, {{"label", "Draw mesh cross sections"}}},
        {"meshAlpha", 1, 0, {{"label", "Default alpha"}, {"max", "1.000000"}, {"min", "0.000000"}, {"step", "0.1"}}},
        {"showLabels", 0, 0, {}},
        {"showDebugLabels", 0, 0, {}},
        {"showImages", 0, 8, {{"label", "Show images"}, {"values", "None, Focus, All, Other"}}},
        {"showSplines", 1, 0, {{"label", "Show splines"}}},
        {"showPointclouds", 1, 0, {{"label", "Show point clouds"}}},
        {"pointcloudMaterialMode",
         0,
         8,
         {{"label", "Point cloud material mode"}, {"values", "Uniform, Texture, Color, Label"}}},
        {"showPlanes", 0, 0, {{"label", "Show planes"}}},
        // Read back from the built-in "Graphs" rule, which shows the circles.
        {"graphRenderMode",
         2,
         8,
         {{"label", "Graph render mode"}, {"values", "None, CurveEdges, DiameterEdges, Other"}}},
        {"version", 2, 0, {{"hidden", "true"}}},
    };
    const Properties tree = configurationOf(options);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        double value = -1;
        // Fatal, because the checks after it mean nothing for a parameter the tree lacks.
        ASSERT_TRUE(tree.param(row.name, value));
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(int(tree.paramType(row.name)), row.type);
        EXPECT_EQ(tree.paramAttributes(row.name), row.attributes);
    }
}

TEST(ASCDisplayOptionsTest, VersionIsWrittenWithTheHiddenAttributeOnly)
{
    ASCDisplayOptions options;
    // The label is set on the parameter but must not reach the tree, where "hidden" remains the
    // sole attribute.
    options.version.setAttribute("label", "Version");
    EXPECT_EQ(configurationOf(options).paramAttributes("version"), (Attributes{{"hidden", "true"}}));
}

TEST(ASCDisplayOptionsTest, ConfigureAnnouncesTheChangeOnceAtItsEnd)
{
    ASCDisplayOptions options;
    const Properties before = configurationOf(options);
    Counter announced(options.signalParametersChanged);

    options.configure(nullptr);
    EXPECT_EQ(announced.count, 1) << "announced also without a tree";
    // The signal says that configuring ended, not that something changed: the tree written
    // afterwards equals the one from before.
    EXPECT_EQ(configurationOf(options), before);

    const Properties empty;
    options.configure(&empty);
    EXPECT_EQ(announced.count, 2);
    // A tree without sheet blocks leaves the five built-ins in place instead of clearing the list.
    EXPECT_EQ(sheetNames(options), builtInSheetNames());

    // Three parameters and the sheets change; the parameters and the sheets announce on the
    // way, and the coupling writes and reads: one announcement all the same.
    ASCDisplayOptions source;
    source.meshAlpha.setValue(0.5);
    source.showImages.setValue(ASCDisplayOptions::ImageDisplayMode::All);
    source.showLabels.setValue(true);
    source.removeStyleSheetsByName("Revududu System Projective visualization");
    const Properties stored = configurationOf(source);
    bool rulesReadWhenAnnounced = false;
    // This listener runs inside configure(), so it records what a receiver would see at that
    // moment. Both the new alpha and the four remaining sheets must already be there; an
    // announcement sent between the two steps would record false.
    options.signalParametersChanged.connect(
        [&] { rulesReadWhenAnnounced = options.meshAlpha.value() == 0.5 && options.styleSheets.size() == 4; });
    options.configure(&stored);
    // Two announcements came from the calls above, so the full tree with all its changes adds just
    // one.
    EXPECT_EQ(announced.count, 3);
    EXPECT_TRUE(rulesReadWhenAnnounced);
    EXPECT_EQ(options.showImages.value(), ASCDisplayOptions::ImageDisplayMode::All);
    EXPECT_TRUE(options.showLabels.value());

    Properties partial;
    // The tree holds a single parameter, so whatever else changed would have been reset by its
    // absence.
    partial.setParam("showSplines", false);
    options.configure(&partial);
    EXPECT_FALSE(options.showSplines.value());
    EXPECT_EQ(options.meshAlpha.value(), 0.5) << "absent: unchanged";
    EXPECT_EQ(options.styleSheets.size(), 4u) << "no sheets stored: the sheets stay";
}

TEST(ASCDisplayOptionsTest, StoredSheetsReplaceAllSheets)
{
    ASCDisplayOptions source;
    source.addStyleSheet(sheetWithRule("mine", "Meshes#L1"), std::nullopt);
    source.getStyleSheet("mine")->enabled.setValue(false);
    Properties tree = configurationOf(source);
    // Keep "Default Values" and "mine" only.
    std::vector<Properties*> blocks = tree.subPropertiesAll("StyleSheets");
    // Six blocks were written, five built-ins and "mine", so this deletes indices 1 to 4 and
    // leaves 0 and 5. Writing the bound as i + 1 avoids subtracting from an unsigned size, which
    // would wrap around for an empty list. The pointers were collected beforehand, so the loop
    // relies on the remaining ones surviving each deletion.
    for (std::size_t i = 1; i + 1 < blocks.size(); ++i)
        tree.deleteSubProperty(blocks[i]);

    ASCDisplayOptions options;
    options.configure(&tree);
    EXPECT_EQ(sheetNames(options), (std::vector<std::string>{"Default Values", "mine"}));
    const StyleSheet& mine = options.styleSheets[1];
    // A disabled sheet is stored with its rules and its switch, so it comes back disabled instead
    // of being dropped.
    EXPECT_FALSE(mine.enabled.value());
    ASSERT_EQ(mine.styleRules.size(), 1u);
    EXPECT_EQ(mine.styleRules[0].selector().str(), "Meshes#L1");
}

TEST(ASCDisplayOptionsTest, AnEmptySheetListIsNotWrittenSoAReloadBringsBackTheBuiltIns)
{
    ASCDisplayOptions options;
    for (const std::string& name : builtInSheetNames())
        options.removeStyleSheetsByName(name);
    ASSERT_TRUE(options.styleSheets.empty());
    EXPECT_TRUE(configurationOf(options).subPropertiesAll("StyleSheets").empty());

    // The copy is built with its own built-ins and then configured from a tree without sheet
    // blocks, which leaves them alone. A copy of options with no sheets is therefore not identical
    // to its source.
    EXPECT_EQ(sheetNames(ASCDisplayOptions(options)), builtInSheetNames());
    std::unique_ptr<DataComponentBase> clone = options.clone();
    EXPECT_EQ(sheetNames(dynamic_cast<ASCDisplayOptions&>(*clone)), builtInSheetNames());
    // The source itself is untouched by being copied and still has no rules to offer.
    EXPECT_TRUE(options.allStyles().empty());
}

TEST(ASCDisplayOptionsTest, EqualityComparesTheTenDisplayValuesOnly)
{
    // Each edit moves one compared value away from its settled default, so a comparison that
    // skipped that value would fail under its name. The alpha differs by just 0.01, which must
    // still count as different.
    const std::pair<std::string, Edit> differing[] = {
        {"showPlanes", [](ASCDisplayOptions& o) { o.showPlanes.setValue(true); }},
        {"meshRenderMode", [](ASCDisplayOptions& o) { o.meshRenderMode.setValue(GlMesh::RenderMode3d::Wireframe); }},
        {"showImages", [](ASCDisplayOptions& o) { o.showImages.setValue(ASCDisplayOptions::ImageDisplayMode::Focus); }},
        {"showSplines", [](ASCDisplayOptions& o) { o.showSplines.setValue(false); }},
        {"showPointclouds", [](ASCDisplayOptions& o) { o.showPointclouds.setValue(false); }},
        {"pointcloudMaterialMode",
         [](ASCDisplayOptions& o) { o.pointcloudMaterialMode.setValue(GlPointCloud::MaterialMode::Label); }},
        {"meshMaterialMode",
         [](ASCDisplayOptions& o) { o.meshMaterialMode.setValue(GlMesh::MaterialMode::FaceLabel); }},
        {"meshAlpha", [](ASCDisplayOptions& o) { o.meshAlpha.setValue(0.99); }},
        {"drawMeshCrossSections", [](ASCDisplayOptions& o) { o.drawMeshCrossSections.setValue(true); }},
        {"graphRenderMode",
         [](ASCDisplayOptions& o) { o.graphRenderMode.setValue(ASCDisplayOptions::GraphRenderMode::None); }},
    };
    // Options that differ in these respects still compare equal, so equality alone cannot prove
    // that a copy is complete.
    const std::pair<std::string, Edit> ignored[] = {
        {"showLabels", [](ASCDisplayOptions& o) { o.showLabels.setValue(true); }},
        {"showDebugLabels", [](ASCDisplayOptions& o) { o.showDebugLabels.setValue(true); }},
        {"version", [](ASCDisplayOptions& o) { o.version.setValue(1); }},
        {"sheets", [](ASCDisplayOptions& o) { o.removeStyleSheetsByName("Revududu System Hidden Attributes"); }},
    };
    // Both sides have read their parameters from their sheets once, which a new component has
    // not (its "graphRenderMode" follows its sheets at the first change of the list).
    auto settled = [](ASCDisplayOptions& o) -> ASCDisplayOptions& {
        // Emitting the list's signal by hand has the effect of a list change without altering a
        // sheet.
        o.styleSheets.signalValueChanged.emitSignal();
        return o;
    };
    ASCDisplayOptions reference;
    settled(reference);
    for (const auto& [name, edit] : differing)
    {
        SCOPED_TRACE(name);
        ASCDisplayOptions changed;
        // Settling comes before the edit, so that the edit is the one difference left. On an
        // unsettled object, removing a sheet would also bring "graphRenderMode" in line with the
        // rules on this side and blur the result.
        edit(settled(changed));
        EXPECT_FALSE(changed == reference);
        EXPECT_FALSE(changed.equals(reference));
    }
    for (const auto& [name, edit] : ignored)
    {
        SCOPED_TRACE(name);
        ASCDisplayOptions changed;
        edit(settled(changed));
        EXPECT_TRUE(changed == reference);
        EXPECT_TRUE(changed.equals(reference));
    }
}

namespace
{
// Options whose sheets and parameters agree (the sheet list changed once, so the parameters
// were read from the sheets), with edits in both.
std::unique_ptr<ASCDisplayOptions> editedOptions()
{
    auto options = std::make_unique<ASCDisplayOptions>();
    StyleSheet mine("mine");
    // The declarations mix float and double vectors, a float, a switch and text, so each kind has
    // to survive storage. The selector is a raw string because it contains quotes.
    mine.appendOrModify(selector(R"(Keypoints#T1/=tip[[kind="x"]]:focus)"), [](Properties& d) {
        d.setParam("color", Eigen::Vector4f(0.25f, 0.5f, 1, 1));
        d.setParam("label_pixel_offset", Eigen::Vector2d(-3, 2.5));
        d.setParam("point_size", 7.5f);
        d.setParam("show_label_text", true);
        d.setParam("alpha", std::string("-20%"));
    });
    // The anchor is the last built-in, so "mine" lands at index 4, inside the list, and a copy
    // that merely appended unknown sheets would show a different order. This is also the list
    // change that makes the parameters follow the sheets; the values below are set afterwards so
    // that this first read cannot replace them.
    options->addStyleSheet(std::move(mine), "Revududu System Hidden Attributes");
    options->getStyleSheet("Revududu System Projective visualization")->enabled.setValue(false);
    options->meshMaterialMode.setValue(GlMesh::MaterialMode::VertexLabel);
    options->meshAlpha.setValue(0.3);
    options->showLabels.setValue(true);
    options->showImages.setValue(ASCDisplayOptions::ImageDisplayMode::Focus);
    // Differs from the default of 2, so a copy that kept its own version would be noticed.
    options->version.setValue(1);
    return options;
}

void expectSameOptions(const ASCDisplayOptions& copy, const ASCDisplayOptions& source)
{
    // Equality passes over the sheets, the two label switches and the version, so the comparisons
    // after it have to cover those.
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(parameterValues(copy), parameterValues(source));
    EXPECT_EQ(declarationLines(copy), declarationLines(source));
    EXPECT_EQ(configurationOf(copy), configurationOf(source));
}
}    // namespace

TEST(ASCDisplayOptionsTest, CopiesTakeEverySheetAndValueThroughTheConfiguration)
{
    const auto source = editedOptions();
    // Confirms that the source has read its parameters from its sheets. Without that, a copy,
    // which does so while being configured, could differ from its source for a reason unrelated to
    // copying.
    ASSERT_EQ(source->graphRenderMode.value(), ASCDisplayOptions::GraphRenderMode::DiameterEdges);
    {
        SCOPED_TRACE("copy constructor");
        expectSameOptions(ASCDisplayOptions(*source), *source);
    }
    {
        SCOPED_TRACE("assignment");
        ASCDisplayOptions assigned;
        // The target already holds the built-ins, so this also shows that the copied sheets
        // replace them instead of being added.
        assigned = *source;
        expectSameOptions(assigned, *source);
    }
    {
        SCOPED_TRACE("clone");
        std::unique_ptr<DataComponentBase> clone = source->clone();
        auto* typed = dynamic_cast<ASCDisplayOptions*>(clone.get());
        // Fatal, since the pointer is dereferenced next and a clone of another type would make it
        // null.
        ASSERT_NE(typed, nullptr);
        expectSameOptions(*typed, *source);
    }
    {
        SCOPED_TRACE("assign");
        ASCDisplayOptions assigned;
        EXPECT_TRUE(assigned.assign(*source));
        expectSameOptions(assigned, *source);
    }
}

TEST(ASCDisplayOptionsTest, JsonRoundTripReproducesEverySheetAndValue)
{
    const auto source = editedOptions();
    // Goes through text, unlike the copies above, so numbers and types must survive being written
    // and parsed. Writing and loading both return an optional, which is checked before use.
    const std::optional<std::string> json = PropertiesIO::toJSONString(configurationOf(*source));
    ASSERT_TRUE(json);
    const std::optional<Properties> loaded = PropertiesIO::loadFromString(*json);
    ASSERT_TRUE(loaded);

    ASCDisplayOptions options;
    options.configure(&*loaded);
    expectSameOptions(options, *source);

    // The typed reads the display makes.
    const StyleSheet::StyleRule* rule = findRule(options, "mine", R"(Keypoints#T1/=tip[[kind="x"]]:focus)");
    ASSERT_NE(rule, nullptr);
    Eigen::Vector4d color;
    Eigen::Vector2d offset;
    EXPECT_TRUE(rule->declarations().param("color", color));
    // The colour was stored as floats and is read as doubles. Its components are exact in binary,
    // so plain equality works without a tolerance.
    EXPECT_EQ(color, Eigen::Vector4d(0.25, 0.5, 1, 1));
    EXPECT_TRUE(rule->declarations().param("label_pixel_offset", offset));
    EXPECT_EQ(offset, Eigen::Vector2d(-3, 2.5));
}
