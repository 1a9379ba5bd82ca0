#include "style/MaterialModeNames.h"

#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/display/DisplayOptionsTesting.h"
#include "tests/display/StylingFixture.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::StylingFixture;

namespace
{
using MeshMode = GlMesh::MaterialMode;
using CloudMode = GlPointCloud::MaterialMode;

// Both GL objects under the built-in sheets, styled as the display styles them.
class MaterialModeNamesTest : public StylingFixture
{
protected:
    ASCDisplayOptions& options() { return components.getOrCreate<ASCDisplayOptions>(); }

    MeshMode drawnMeshMode()
    {
        AnatomicalStructureVisualiser::updateGlMesh("m", mesh, *glMesh, components, classes, structure, attributes);
        return glMesh->materialMode();
    }
    CloudMode drawnCloudMode()
    {
        AnatomicalStructureVisualiser::updateGlPointCloud("c", cloud, *glCloud, components, classes, structure,
                                                          attributes);
        return glCloud->materialMode();
    }

    /// Writes the text as the "material_mode" of the rule of "Default Values" for that kind.
    void declareMaterial(const char* rule, const std::string& text)
    {
        Testing::declare(Testing::defaultsSheet, rule,
                         [&text](Properties& d) { d.setParam("material_mode", text); })(options());
    }

    Mesh mesh{"mesh"};
    std::unique_ptr<GlMesh> glMesh = AnatomicalStructureVisualiser::createGlMesh(mesh);
    PointCloud cloud;
    std::unique_ptr<GlPointCloud> glCloud = AnatomicalStructureVisualiser::createGlPointCloud(cloud);
};
}    // namespace

// The display parameter writes its mode's name into the sheet and the GL object reads the mode
// back from it: one table on both sides, whose orders differ between the kinds.
TEST_F(MaterialModeNamesTest, EveryModeOfTheDisplayParametersDrawsAsThatMode)
{
    for (const MeshMode mode : {MeshMode::Color, MeshMode::Texture, MeshMode::Shader, MeshMode::FaceLabel,
                                MeshMode::VertexLabel, MeshMode::Uniform})
    {
        options().meshMaterialMode.setValue(mode);
        EXPECT_EQ(drawnMeshMode(), mode) << int(mode);
    }
    for (const CloudMode mode : {CloudMode::Texture, CloudMode::Color, CloudMode::Label, CloudMode::Uniform})
    {
        options().pointcloudMaterialMode.setValue(mode);
        EXPECT_EQ(drawnCloudMode(), mode) << int(mode);
    }
}

// Sheets name a mode exactly: a capitalised name still sets the display parameter, which reads
// any case, but draws as Uniform.
TEST_F(MaterialModeNamesTest, ACapitalisedNameSetsTheParameterButDrawsAsUniform)
{
    declareMaterial("Meshes", "Vertex_Label");
    EXPECT_EQ(options().meshMaterialMode.value(), MeshMode::VertexLabel);
    EXPECT_EQ(drawnMeshMode(), MeshMode::Uniform);

    declareMaterial("PointClouds", "COLOR");
    EXPECT_EQ(options().pointcloudMaterialMode.value(), CloudMode::Color);
    EXPECT_EQ(drawnCloudMode(), CloudMode::Uniform);

    declareMaterial("PointClouds", "color");
    EXPECT_EQ(drawnCloudMode(), CloudMode::Color);
}

