#include "display/ASCDisplayOptions.h"

#include "platform/core/Properties.h"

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
}    // namespace

TEST(ASCDisplayOptionsTest, ParametersWithDefaultsLabelsAndEditorHints)
{
    const ASCDisplayOptions options;
    EXPECT_EQ(options.id(), "ASCDisplayOptions");

    std::vector<std::string> registered;
    for (const ParameterBase* p : options.parameters())
        registered.push_back(p->name());
    EXPECT_EQ(registered, (std::vector<std::string>{"meshRenderMode", "meshMaterialMode", "drawMeshCrossSections",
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
