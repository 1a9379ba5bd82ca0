/*
 * Checks that setting a display parameter writes the matching declarations into the style sheets
 * and changes nothing else. Each row of forwardCases() names a parameter change and the writes it
 * should cause. The test applies the change to a real component, applies the listed writes to a
 * plain model copied from the same component beforehand, and compares the two as lines of text.
 * Signals are counted alongside: one announcement per change, and a change of the sheet list only
 * where something is written.
 */
#include "display/ASCDisplayOptions.h"

#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::StyleSheet;
using ImageMode = ASCDisplayOptions::ImageDisplayMode;
using GraphMode = ASCDisplayOptions::GraphRenderMode;
using MeshMode = GlMesh::RenderMode3d;
using MeshMaterial = GlMesh::MaterialMode;
using CloudMaterial = GlPointCloud::MaterialMode;

namespace
{
// Both arguments must give the same T, so a double parameter needs 1.0 rather than 1.
template <class T>
Edit set(Parameter<T> ASCDisplayOptions::*parameter, T value)
{
    // Captures the member pointer and the value by copy, so the edit can run later and on any
    // component.
    return [=](ASCDisplayOptions& o) { (o.*parameter).setValue(value); };
}

// Lets a case use a number outside the modes that the other cases name, such as 9 for
// meshRenderMode, to pin down what is written then.
template <class E>
Edit setRaw(Parameter<E> ASCDisplayOptions::*parameter, int value)
{
    return set(parameter, static_cast<E>(value));
}

// A parameter's values as written, without the parameter itself.
Properties parameterValuesWithout(const ASCDisplayOptions& options, const std::string& name)
{
    Properties values = parameterValues(options);
    values.removeParam(name);
    return values;
}

using Declared = std::variant<bool, double, std::string>;

struct Write
{
    const char* sheet;
    const char* rule;
    const char* name;
    Declared value;
};

struct ForwardCase
{
    std::string label;
    // Has to match the name used in parameterValues(), otherwise the changed parameter stays in
    // the comparison and the case fails.
    std::string parameter;
    Edit apply;
    // Empty means that the sheets must stay as they are and the list must stay silent, as for
    // showImages Other.
    std::vector<Write> writes;
    // Runs before anything is recorded. It can move the parameter off the value under test, so
    // that apply is a real change: showPlanes starts false, so its false case first sets true.
    // Other cases use it to remove a rule or a sheet, or to disable one.
    Edit setup = {};
};

// The sheets after the writes: each into the first rule of the selector's text, appended when
// missing.
void applyWrites(std::vector<SheetModel>& sheets, const std::vector<Write>& writes)
{
    for (const Write& write : writes)
    {
        auto sheet =
            std::find_if(sheets.begin(), sheets.end(), [&](const SheetModel& s) { return s.name == write.sheet; });
        // A case that lists a write into a sheet its setup has removed is a mistake in the table
        // and fails here.
        ASSERT_NE(sheet, sheets.end());
        // The models hold selectors in the form str() gives, so the table's text is brought into
        // that form before the search.
        const std::string text = selector(write.rule).str();
        auto rule = std::find_if(sheet->rules.begin(), sheet->rules.end(),
                                 [&](const RuleModel& r) { return r.selector == text; });
        // A missing rule goes to the end with only the written declaration in it: after "Planes"
        // is deleted, showPlanes true gives a new last rule holding just visibility true. The
        // iterator returned by insert replaces the old one, which may be invalid once the
        // container has grown.
        if (rule == sheet->rules.end())
            rule = sheet->rules.insert(sheet->rules.end(), RuleModel{text, Properties()});
        std::visit([&](const auto& value) { rule->declarations.setParam(write.name, value); }, write.value);
    }
}

// Marks the declarations a case expects to be written, so that writing a value a declaration
// already holds shows too. Quiet: the declarations are changed in place, nothing announced.
void markUnwritten(ASCDisplayOptions& options, const std::vector<Write>& writes)
{
    // In "meshRenderMode Surface and Wireframe" visibility_surface is already true, so without the
    // mark a missing write would go unseen. A rule that the setup has deleted is skipped and stays
    // missing, so the change itself has to create it.
    for (const Write& write : writes)
        if (StyleSheet::StyleRule* rule = findRule(options, write.sheet, write.rule))
            rule->declarations().setParam(write.name, std::string("unwritten"));
}

// showImages spans two sheets: None writes false to Images and Images:focus, Focus writes false
// and true, and All writes true to both. When one of these sheets is missing, the other still gets
// its write. For graphRenderMode, None, CurveEdges and DiameterEdges each write all three
// visibility flags, while Other writes nothing.
std::vector<ForwardCase> forwardCases()
{
    using O = ASCDisplayOptions;
    // The text expected for a material mode outside the named ones, such as 7 for meshes or 4 for
    // point clouds.
    const std::string empty;
    // A mode with several flags lists all of them, including those that keep their value, because
    // a write is expected for each one. Mesh render mode 9 gives the same flags as Surface. A
    // meshAlpha above 1 is written as it is, and a disabled sheet is still written to.
    return {
        {"showPlanes true", "showPlanes", set(&O::showPlanes, true), {{defaultsSheet, "Planes", "visibility", true}}},
        {"showPlanes false",
         "showPlanes",
         set(&O::showPlanes, false),
         {{defaultsSheet, "Planes", "visibility", false}},
         set(&O::showPlanes, true)},
        {"drawMeshCrossSections true",
         "drawMeshCrossSections",
         set(&O::drawMeshCrossSections, true),
         {{defaultsSheet, "Meshes", "visibility_cross_section", true}}},
        {"meshAlpha 0.4", "meshAlpha", set(&O::meshAlpha, 0.4), {{defaultsSheet, "*", "alpha", 0.4}}},
        {"meshAlpha 1.5, not clamped", "meshAlpha", set(&O::meshAlpha, 1.5), {{defaultsSheet, "*", "alpha", 1.5}}},
        {"meshRenderMode Surface",
         "meshRenderMode",
         set(&O::meshRenderMode, MeshMode::Surface),
         {{defaultsSheet, "Meshes", "visibility_surface", true}, {defaultsSheet, "Meshes", "visibility_wireframe", false}},
         set(&O::meshRenderMode, MeshMode::Intersection)},
        {"meshRenderMode Surface and Wireframe",
         "meshRenderMode",
         set(&O::meshRenderMode, MeshMode::SurfaceAndWireframe),
         {{defaultsSheet, "Meshes", "visibility_surface", true}, {defaultsSheet, "Meshes", "visibility_wireframe", true}}},
        {"meshRenderMode Wireframe",
         "meshRenderMode",
         set(&O::meshRenderMode, MeshMode::Wireframe),
         {{defaultsSheet, "Meshes", "visibility_surface", false}, {defaultsSheet, "Meshes", "visibility_wireframe", true}}},
        {"meshRenderMode Intersection",
         "meshRenderMode",
         set(&O::meshRenderMode, MeshMode::Intersection),
         {{defaultsSheet, "Meshes", "visibility_surface", false}, {defaultsSheet, "Meshes", "visibility_wireframe", false}}},
        {"meshRenderMode 9",
         "meshRenderMode",
         setRaw(&O::meshRenderMode, 9),
         {{defaultsSheet, "Meshes", "visibility_surface", true}, {defaultsSheet, "Meshes", "visibility_wireframe", false}}},
        {"meshMaterialMode Uniform",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::Uniform),
         {{defaultsSheet, "Meshes", "material_mode", std::string("uniform")}},
         set(&O::meshMaterialMode, MeshMaterial::Shader)},
        {"meshMaterialMode Color",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::Color),
         {{defaultsSheet, "Meshes", "material_mode", std::string("color")}}},
        {"meshMaterialMode Texture",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::Texture),
         {{defaultsSheet, "Meshes", "material_mode", std::string("texture")}}},
        {"meshMaterialMode Shader",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::Shader),
         {{defaultsSheet, "Meshes", "material_mode", std::string("shader")}}},
        {"meshMaterialMode Face Label",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::FaceLabel),
         {{defaultsSheet, "Meshes", "material_mode", std::string("face_label")}}},
        {"meshMaterialMode Vertex Label",
         "meshMaterialMode",
         set(&O::meshMaterialMode, MeshMaterial::VertexLabel),
         {{defaultsSheet, "Meshes", "material_mode", std::string("vertex_label")}}},
        {"meshMaterialMode 7",
         "meshMaterialMode",
         setRaw(&O::meshMaterialMode, 7),
         {{defaultsSheet, "Meshes", "material_mode", empty}}},
        {"showLabels true",
         "showLabels",
         set(&O::showLabels, true),
         {{defaultsSheet, "Keypoints", "show_label_text", true}}},
        {"showDebugLabels true",
         "showDebugLabels",
         set(&O::showDebugLabels, true),
         {{defaultsSheet, "Keypoints", "show_label_text_debug", true}}},
        {"showImages None",
         "showImages",
         set(&O::showImages, ImageMode::None),
         {{defaultsSheet, "Images", "visibility", false}, {selectionSheet, "Images:focus", "visibility", false}},
         set(&O::showImages, ImageMode::All)},
        {"showImages Focus",
         "showImages",
         set(&O::showImages, ImageMode::Focus),
         {{defaultsSheet, "Images", "visibility", false}, {selectionSheet, "Images:focus", "visibility", true}}},
        {"showImages All",
         "showImages",
         set(&O::showImages, ImageMode::All),
         {{defaultsSheet, "Images", "visibility", true}, {selectionSheet, "Images:focus", "visibility", true}}},
        {"showImages Other", "showImages", set(&O::showImages, ImageMode::Other), {}},
        {"showImages All without the selection sheet",
         "showImages",
         set(&O::showImages, ImageMode::All),
         {{defaultsSheet, "Images", "visibility", true}},
         removeSheet(selectionSheet)},
        {"showImages Focus without the default sheet",
         "showImages",
         set(&O::showImages, ImageMode::Focus),
         {{selectionSheet, "Images:focus", "visibility", true}},
         removeSheet(defaultsSheet)},
        {"showSplines false", "showSplines", set(&O::showSplines, false), {{defaultsSheet, "Splines", "visibility", false}}},
        {"showPointclouds false",
         "showPointclouds",
         set(&O::showPointclouds, false),
         {{defaultsSheet, "PointClouds", "visibility", false}}},
        {"pointcloudMaterialMode Uniform",
         "pointcloudMaterialMode",
         set(&O::pointcloudMaterialMode, CloudMaterial::Uniform),
         {{defaultsSheet, "PointClouds", "material_mode", std::string("uniform")}},
         set(&O::pointcloudMaterialMode, CloudMaterial::Label)},
        {"pointcloudMaterialMode Texture",
         "pointcloudMaterialMode",
         set(&O::pointcloudMaterialMode, CloudMaterial::Texture),
         {{defaultsSheet, "PointClouds", "material_mode", std::string("texture")}}},
        {"pointcloudMaterialMode Color",
         "pointcloudMaterialMode",
         set(&O::pointcloudMaterialMode, CloudMaterial::Color),
         {{defaultsSheet, "PointClouds", "material_mode", std::string("color")}}},
        {"pointcloudMaterialMode Label",
         "pointcloudMaterialMode",
         set(&O::pointcloudMaterialMode, CloudMaterial::Label),
         {{defaultsSheet, "PointClouds", "material_mode", std::string("label")}}},
        {"pointcloudMaterialMode 4",
         "pointcloudMaterialMode",
         setRaw(&O::pointcloudMaterialMode, 4),
         {{defaultsSheet, "PointClouds", "material_mode", empty}}},
        {"graphRenderMode None",
         "graphRenderMode",
         set(&O::graphRenderMode, GraphMode::None),
         {{defaultsSheet, "Graphs", "visibility_point", false},
          {defaultsSheet, "Graphs", "visibility_line", false},
          {defaultsSheet, "Graphs", "visibility_circle_visualization", false}}},
        {"graphRenderMode CurveEdges",
         "graphRenderMode",
         set(&O::graphRenderMode, GraphMode::CurveEdges),
         {{defaultsSheet, "Graphs", "visibility_point", true},
          {defaultsSheet, "Graphs", "visibility_line", true},
          {defaultsSheet, "Graphs", "visibility_circle_visualization", false}},
         set(&O::graphRenderMode, GraphMode::Other)},
        {"graphRenderMode DiameterEdges",
         "graphRenderMode",
         set(&O::graphRenderMode, GraphMode::DiameterEdges),
         {{defaultsSheet, "Graphs", "visibility_point", true},
          {defaultsSheet, "Graphs", "visibility_line", true},
          {defaultsSheet, "Graphs", "visibility_circle_visualization", true}},
         set(&O::graphRenderMode, GraphMode::Other)},
        {"graphRenderMode Other", "graphRenderMode", set(&O::graphRenderMode, GraphMode::Other), {}},
        {"showPlanes into a deleted rule",
         "showPlanes",
         set(&O::showPlanes, true),
         {{defaultsSheet, "Planes", "visibility", true}},
         removeRule(defaultsSheet, "Planes")},
        {"showPlanes into a disabled sheet",
         "showPlanes",
         set(&O::showPlanes, true),
         {{defaultsSheet, "Planes", "visibility", true}},
         [](ASCDisplayOptions& o) { o.getStyleSheet(defaultsSheet)->enabled.setValue(false); }},
        {"showPlanes without the selection sheet",
         "showPlanes",
         set(&O::showPlanes, true),
         {{defaultsSheet, "Planes", "visibility", true}},
         removeSheet(selectionSheet)},
        {"showPlanes without the default sheet", "showPlanes", set(&O::showPlanes, true), {}, removeSheet(defaultsSheet)},
    };
}
}    // namespace

TEST(ASCDisplayOptionsForwardCouplingTest, AParameterChangeWritesItsDeclarationsAndNothingElse)
{
    for (const ForwardCase& c : forwardCases())
    {
        SCOPED_TRACE(c.label);
        // A new component per case, so no writes carry over from the case before.
        ASCDisplayOptions options;
        if (c.setup)
            c.setup(options);
        // Has to follow the setup, whose own writes could replace the marks: showPlanes true
        // writes the very flag that the false case marks.
        markUnwritten(options, c.writes);
        // Copied before the change; applyWrites then turns this copy into the expected state, so a
        // write that the case does not list shows as a difference.
        std::vector<SheetModel> expected = sheetsModel(options);
        applyWrites(expected, c.writes);
        const Properties otherValues = parameterValuesWithout(options, c.parameter);
        // Connected after the setup, so that the signals of the setup are not counted.
        Counter listChanges(options.styleSheets.signalValueChanged);
        Counter announced(options.signalParametersChanged);

        c.apply(options);
        EXPECT_EQ(declarationLines(options), declarationLines(expected));
        EXPECT_EQ(parameterValuesWithout(options, c.parameter), otherValues) << "nothing read back";
        // One announcement however many declarations are written: graphRenderMode None writes
        // three and is still announced once.
        EXPECT_EQ(announced.count, 1);
        if (c.writes.empty())
        {
            EXPECT_EQ(listChanges.count, 0);
        }
        else
        {
            // Only a lower bound, as the test leaves open whether several writes come as one
            // change of the list or as several.
            EXPECT_GE(listChanges.count, 1) << "the list's other listeners hear the writes";
        }
    }
}
