/*
 * Checks how style rules become the drawing state of a surface mesh and of its outline in slice
 * views. In most tests a rule text replaces the style sheets held in the fixture's data
 * components, an update function is run on the same display objects, and their state is read back.
 * The objects live through the whole test, so a value left by an earlier update can show what a
 * later one does not write. The drawing test skips styling and counts the renderer's recorded
 * calls instead.
 */
#include "tests/display/StylingFixture.h"

#include "platform/data/Mesh.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::DescribedStructure;
using Revududu::Testing::StylingFixture;

namespace
{
using RenderMode = GlMesh::RenderMode3d;

class MeshStylingTest : public StylingFixture
{
protected:
    // Replacing the rules only changes the display options, so a test has to call this afterwards
    // before the mesh shows any effect. The object name is "m", which is what object tests in the
    // rules are matched against.
    void style()
    {
        AnatomicalStructureVisualiser::updateGlMesh("m", mesh, *glMesh, components, classes, structure, attributes);
    }
    // Takes the mesh as an argument so that a test can hand the outline a different mesh from the
    // one it was created with.
    void styleOutline(const Mesh& shown)
    {
        AnatomicalStructureVisualiser::updateGlMeshOutline("m", shown, *outline, components, classes, structure,
                                                           attributes);
    }

    // Declared before the two display objects because their initialisers use it; it is also
    // destroyed after them.
    Mesh mesh{"mesh"};
    std::unique_ptr<GlMesh> glMesh = AnatomicalStructureVisualiser::createGlMesh(mesh);
    std::unique_ptr<GlMeshOutline> outline = AnatomicalStructureVisualiser::createGlMeshOutline(mesh);
};
}    // namespace

TEST_F(MeshStylingTest, AnEmptyStyleShowsEverythingInWhite)
{
    // Both objects start hidden, so the visibility checked further down must come from the update.
    EXPECT_FALSE(glMesh->visible());
    EXPECT_FALSE(outline->visible());
    useRules("");
    style();
    styleOutline(mesh);

    EXPECT_TRUE(glMesh->visible());
    EXPECT_EQ(glMesh->renderMode(), RenderMode::SurfaceAndWireframe);
    EXPECT_EQ(glMesh->materialMode(), GlMesh::MaterialMode::Uniform);
    const GlMesh::Material white{Eigen::Vector3f::Ones(), Eigen::Vector3f::Ones(), Eigen::Vector3f::Constant(0.1f),
                                 50.0f};
    EXPECT_EQ(glMesh->frontMaterial(), white);
    EXPECT_EQ(glMesh->backMaterial(), white);
    EXPECT_EQ(glMesh->alpha(), 1.0);
    EXPECT_EQ(glMesh->lineColor(), Eigen::Vector4f::Ones());
    EXPECT_EQ(glMesh->lineWidth(), 1.0f);
    EXPECT_EQ(glMesh->crossSectionColor(), Eigen::Vector4f::Ones());
    EXPECT_TRUE(glMesh->drawCrossSection());
    EXPECT_EQ(glMesh->wireframeColor(), Eigen::Vector4f::Ones());

    EXPECT_TRUE(outline->visible());
    // Visibility and width are separate: the outline counts as visible here although its width is
    // 0.
    EXPECT_EQ(outline->options().lineWidth.value(), 0.0);
    EXPECT_EQ(outline->options().lineColor.value(), Eigen::Vector4d::Ones());
}

// The structure's tests and the object's are split between a structure and its objects; a rule
// still needs one alternative that passes both.
TEST_F(MeshStylingTest, ARuleAppliesOnlyThroughAnAlternativePassingBothTheStructureAndTheObject)
{
    // The structure is Revududu.Spine.L1 and the object is "m". The first alternative fits only
    // the object and the second only the structure, so the width stays at the default 1. Pooling
    // the passed tests of both alternatives would wrongly give 7.
    useRules("Meshes#Other/=m, Meshes#Revududu.Spine.L1/=other { line_width: 7; }");
    style();
    EXPECT_EQ(glMesh->lineWidth(), 1.0f);

    // With the object names swapped, the second alternative passes both tests and the rule sets
    // the width to 7.
    useRules("Meshes#Other/=other, Meshes#Revududu.Spine.L1/=m { line_width: 7; }");
    style();
    EXPECT_EQ(glMesh->lineWidth(), 7.0f);
}

namespace
{
// The flags are declarations spliced into a rule that also sets a surface alpha of 0.5; the other
// fields are the state expected after styling.
struct VisibilityRow
{
    const char* flags;
    bool visible;
    RenderMode mode;
    double alpha;
};

class MeshVisibilityTest : public MeshStylingTest, public ::testing::WithParamInterface<VisibilityRow>
{
};
}    // namespace

TEST_P(MeshVisibilityTest, FlagsDecideVisibilityRenderModeAndAlpha)
{
    // This first style leaves width 7, alpha 1 and the default render mode behind. The second
    // sheet names no line width, so a width that is still 7 afterwards shows that the update wrote
    // nothing to a hidden mesh.
    useRules("Meshes { line_width: 7; }");
    style();
    useRules(std::string("Meshes { color_surface: (1 1 1 / 0.5); ") + GetParam().flags + " }");
    style();
    EXPECT_EQ(glMesh->visible(), GetParam().visible);
    EXPECT_EQ(glMesh->renderMode(), GetParam().mode);
    EXPECT_EQ(glMesh->alpha(), GetParam().alpha);
    if (!GetParam().visible)
    {
        EXPECT_EQ(glMesh->lineWidth(), 7.0f) << "a hidden mesh keeps its last style";
    }
}

// A mesh is hidden only when surface, wireframe, line and cross-section are all off. With just the
// first two off it stays visible for the others, and the surface disappears through alpha 0. The
// last row expects alpha 1.0, not 0.5, because those values remain from the first style.
INSTANTIATE_TEST_SUITE_P(
    Table, MeshVisibilityTest,
    ::testing::Values(
        VisibilityRow{"visibility_surface: 1; visibility_wireframe: 1;", true, RenderMode::SurfaceAndWireframe, 0.5},
        VisibilityRow{"visibility_surface: 0;", true, RenderMode::Wireframe, 0.5},
        VisibilityRow{"visibility_wireframe: 0;", true, RenderMode::Surface, 0.5},
        VisibilityRow{"visibility_surface: 0; visibility_wireframe: 0;", true, RenderMode::Surface, 0.0},
        VisibilityRow{"visibility_surface: 0; visibility_wireframe: 0; visibility_line: 0; "
                      "visibility_cross_section: 0;",
                      false, RenderMode::SurfaceAndWireframe, 1.0}));

TEST_F(MeshStylingTest, AHiddenLineHasWidthZeroAndAHiddenCrossSectionIsNotDrawn)
{
    // The two parts are switched off differently: the line by writing width 0 over the requested
    // 4, the cross-section by a draw flag, while its colour is still updated.
    useRules("Meshes { line_width: 4; visibility_line: 0; visibility_cross_section: 0; "
             "color_cross_section: (1 0 0 / 0.1); }");
    style();
    EXPECT_EQ(glMesh->lineWidth(), 0.0f);
    EXPECT_FALSE(glMesh->drawCrossSection());
    EXPECT_EQ(glMesh->crossSectionColor(), Eigen::Vector4f(1, 0, 0, 0.1f));
}

TEST_F(MeshStylingTest, ShininessIsClampedToOneTo512)
{
    // One value lies above the range, one below and one inside; 300 has to pass through unchanged.
    const std::vector<std::pair<const char*, float>> clamped{{"1000", 512.0f}, {"0.5", 1.0f}, {"300", 300.0f}};
    for (const auto& [given, used] : clamped)
    {
        useRules(std::string("Meshes { shininess_surface: ") + given + "; }");
        style();
        EXPECT_EQ(glMesh->frontMaterial().shininess, used) << given;
        EXPECT_EQ(glMesh->backMaterial().shininess, used) << given;
    }
}

TEST_F(MeshStylingTest, LightingFollowsTheSurfaceColourInUniformModeOnly)
{
    // No ambient or diffuse colour is given, so both come from the surface colour. Its fourth
    // component, 0.5, goes to the mesh's alpha and not into the material.
    useRules("Meshes { color_surface: (0.2 0.4 0.6 / 0.5); specular_surface: (0.3 0.3 0.3); }");
    style();
    const Eigen::Vector3f surface(0.2f, 0.4f, 0.6f);
    EXPECT_EQ(glMesh->frontMaterial().ambient, surface);
    EXPECT_EQ(glMesh->frontMaterial().diffuse, surface);
    EXPECT_EQ(glMesh->frontMaterial().specular, Eigen::Vector3f::Constant(0.3f));
    EXPECT_EQ(glMesh->alpha(), 0.5);
    // A copy, so later updates of the mesh cannot alter the values compared against in the loop.
    const GlMesh::Material lit = glMesh->frontMaterial();

    // Names are compared exactly: "Uniform" is not "uniform", so the lighting stays.
    for (const auto& [name, mode] : std::vector<std::pair<const char*, GlMesh::MaterialMode>>{
             {"Uniform", GlMesh::MaterialMode::Uniform},
             {"face_label", GlMesh::MaterialMode::FaceLabel},
             {"vertex_label", GlMesh::MaterialMode::VertexLabel},
             {"color", GlMesh::MaterialMode::Color}})
    {
        // Red surface and green ambient both differ from the earlier lighting, so any write to the
        // material would show up in the comparison.
        useRules(std::string("Meshes { material_mode: ") + name +
                 "; color_surface: (1 0 0); ambient_surface: (0 1 0); }");
        style();
        EXPECT_EQ(glMesh->materialMode(), mode) << name;
        EXPECT_EQ(glMesh->frontMaterial(), lit) << name;
        EXPECT_EQ(glMesh->backMaterial(), lit) << name;
    }
}

TEST_F(MeshStylingTest, TheOutlineTakesColourAndWidthAndKeepsItsColourMode)
{
    EXPECT_EQ(outline->typeName(), "GlMeshOutline");
    // Read before styling, because the rule below also contains a colorMode declaration that must
    // have no effect on this option.
    const auto colorMode = outline->options().colorMode.value();
    useRules("Meshes { outline_width: 2.5; color_outline: (0 1 0); colorMode: 1; }");
    styleOutline(mesh);
    EXPECT_TRUE(outline->visible());
    EXPECT_EQ(outline->options().lineWidth.value(), 2.5);
    // A colour given without alpha becomes opaque: (0 1 0) is stored as (0, 1, 0, 1).
    EXPECT_EQ(outline->options().lineColor.value(), Eigen::Vector4d(0, 1, 0, 1));
    EXPECT_EQ(outline->options().colorMode.value(), colorMode);

    int changes = 0;
    // Connected after the first styling, so only signals from the repeated, identical update are
    // counted.
    outline->options().signalParametersChanged.connect([&changes] { ++changes; });
    styleOutline(mesh);
    EXPECT_EQ(changes, 0) << "an unchanged style changes no option";
}

TEST_F(MeshStylingTest, AnotherMeshObjectGetsANewGpuCopyEvenWhileTheOutlineIsHidden)
{
    // The address identifies the copy: restyling with the same mesh must not replace the object
    // behind it.
    const MeshGl* first = &outline->meshGl();
    useRules("Meshes { outline_width: 3; }");
    styleOutline(mesh);
    EXPECT_EQ(&outline->meshGl(), first) << "the same mesh keeps its copy";

    Mesh other("other");
    // The rule hides the outline and asks for width 9. The mesh is exchanged all the same, but the
    // width stays 3, so the exchange must not depend on visibility while the options do.
    useRules("Meshes { visibility_outline: 0; outline_width: 9; }");
    styleOutline(other);
    EXPECT_FALSE(outline->visible());
    EXPECT_EQ(outline->meshGl().mesh(), &other);
    EXPECT_EQ(outline->options().lineWidth.value(), 3.0) << "a hidden outline keeps its width";
}

TEST_F(MeshStylingTest, TheOutlineDrawsOnlyWhenVisibleInSliceViews)
{
    GlSliceView slice;
    GlVolumeView volume;
    // Recorded calls accumulate over the test: none while hidden, none for the volume view, one
    // after the slice view, and two once drawing in all views is allowed.
    outline->draw(slice);
    EXPECT_TRUE(outline->renderer().renderCalls().empty()) << "hidden";

    outline->setVisible(true);
    outline->draw(volume);
    EXPECT_TRUE(outline->renderer().renderCalls().empty()) << "not a slice view";
    outline->draw(slice);
    // An assertion that ends the test, since the next line takes element 0. That reference is read
    // only before the next draw adds another call.
    ASSERT_EQ(outline->renderer().renderCalls().size(), 1u);
    const GlMeshRendererContours::RenderCall& call = outline->renderer().renderCalls()[0];
    EXPECT_EQ(call.mesh, &outline->meshGl());
    EXPECT_EQ(call.viewState, &slice.viewState());
    EXPECT_EQ(call.transparency, nullptr);
    EXPECT_EQ(call.lineWidth, 2.0);

    outline->setDrawInAllViews(true);
    outline->draw(volume);
    EXPECT_EQ(outline->renderer().renderCalls().size(), 2u);
}

TEST_F(MeshStylingTest, UnderTheBuiltInSheetsALiverIsDrawnInItsColour)
{
    // No rules are set in this test, so the built-in sheets apply. The fixture's own structure is
    // a vertebra, hence a separate liver.
    DescribedStructure liver("Revududu.Liver");
    const auto styleLiver = [&] {
        AnatomicalStructureVisualiser::updateGlMesh("m", mesh, *glMesh, components, classes, liver, attributes);
        AnatomicalStructureVisualiser::updateGlMeshOutline("m", mesh, *outline, components, classes, liver,
                                                           attributes);
    };
    styleLiver();
    EXPECT_TRUE(glMesh->visible());
    EXPECT_EQ(glMesh->renderMode(), RenderMode::Surface);
    EXPECT_EQ(glMesh->alpha(), 1.0);
    // The colour is given in 0 to 255 and scaled to 0 to 1, so 108 becomes about 0.424; the
    // comparison allows for rounding.
    const Eigen::Vector3f liverColor = Eigen::Vector3f(108, 46, 31) / 255.0f;
    EXPECT_TRUE(glMesh->frontMaterial().ambient.isApprox(liverColor, 1e-6f))
        << glMesh->frontMaterial().ambient.transpose();
    EXPECT_TRUE(glMesh->frontMaterial().diffuse.isApprox(liverColor, 1e-6f));
    EXPECT_FLOAT_EQ(glMesh->crossSectionColor()[3], 0.1f);
    EXPECT_FALSE(glMesh->drawCrossSection());
    EXPECT_FALSE(outline->visible());

    // Now something is selected, but not this structure, and the built-in sheets fade its surface
    // from alpha 1 to 0.25.
    classes = {"!focus", "!selected", "any-selected", "!is2d", "!projective"};
    styleLiver();
    EXPECT_DOUBLE_EQ(glMesh->alpha(), 0.25);
}
