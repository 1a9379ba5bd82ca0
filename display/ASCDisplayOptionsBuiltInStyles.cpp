/*
 * Builds the five built-in style sheets and puts them into a new component's list. Each builder
 * fills one sheet through appendOrModify(), pairing a selector with a function that writes the
 * declarations. Order carries the meaning: within a sheet the general "*" rule precedes those for
 * single kinds, and across sheets the defaults come first and the hiding rules last, because later
 * rules win. Several declarations here are also what the coupling reads to set the display
 * parameters, so changing them changes the parameters of a new component.
 */
#include "display/ASCDisplayOptions.h"

#include "model/AnatomiesInfo.h"

#include <Eigen/Core>

namespace Revududu
{
namespace
{
using RivizedPlugin::StyleSheet;
using RivizedPlugin::operator""_sel;
using Color4f = Eigen::Vector4f;
using Color4d = Eigen::Vector4d;

// Used both as the sheet's own name and as the place before which the others are inserted, so the
// two cannot drift apart.
constexpr const char* hiddenAttributesSheet = "Revududu System Hidden Attributes";

const Color4f white(1, 1, 1, 1);
const Color4f yellow(1, 1, 0, 1);

// Values are written with their types (flags, numbers of the stated precision, colours of
// four numbers), which is how the display reads them back.
void set(Properties& declarations, const char* name, const char* text)
{
    // String literals land here and not in the template, because a plain function is preferred
    // when both fit equally well. The value is thus stored as a std::string and not as a character
    // array.
    declarations.setParam(name, std::string(text));
}

template <class T>
void set(Properties& declarations, const char* name, const T& value)
{
    declarations.setParam(name, value);
}

StyleSheet defaultValues()
{
    StyleSheet sheet("Default Values");
    // Comes first so that the rules for single kinds can override it. Alpha is a number here
    // because the read-back into meshAlpha asks for a double.
    sheet.appendOrModify("*"_sel, [](Properties& d) {
        set(d, "color", "white");
        set(d, "alpha", 1.0);
        set(d, "visibility", true);
        set(d, "allow_object_attributes_override", true);
    });
    // The coupling reads four of these declarations. Surface true with wireframe false gives the
    // render mode Surface, the false cross section leaves drawMeshCrossSections off, and "uniform"
    // names the material mode.
    sheet.appendOrModify("Meshes"_sel, [](Properties& d) {
        set(d, "color", white);
        set(d, "visibility_surface", true);
        set(d, "color_surface", white);
        set(d, "visibility_line", true);
        set(d, "color_line", white);
        set(d, "visibility_cross_section", false);
        set(d, "alpha_cross_section", "-90%");
        set(d, "color_cross_section", white);
        set(d, "visibility_wireframe", false);
        set(d, "color_wireframe", white);
        set(d, "color_outline", white);
        set(d, "line_width", 1.0);
        set(d, "visibility_outline", false);
        set(d, "outline_width", 2.0);
        set(d, "material_mode", "uniform");
        set(d, "specular_surface", Color4f(0.1f, 0.1f, 0.1f, 1));
        set(d, "shininess_surface", 50.0);
    });
    sheet.appendOrModify("Planes"_sel, [](Properties& d) {
        set(d, "show_only_plane_normals", false);
        set(d, "show_label_text", false);
        set(d, "color", yellow);
        set(d, "plane_normal_length", 10.0);
        set(d, "visibility", false);
    });
    // The f suffix is part of the stored value: point_size is a float here but a double in the
    // "Graphs" rule. The two label flags are read back into showLabels and showDebugLabels.
    sheet.appendOrModify("Keypoints"_sel, [](Properties& d) {
        set(d, "color", yellow);
        set(d, "show_label_text", false);
        set(d, "show_label_text_debug", false);
        set(d, "as_crosshair", false);
        set(d, "point_size", 5.0f);
        set(d, "label_pixel_offset", Eigen::Vector2d(6.0, 0.0));
        set(d, "visibility", true);
    });
    // The visibilities of points, lines and circles are all true, which reads back as
    // DiameterEdges. All three must be declared, or the graph mode is not read back at all.
    sheet.appendOrModify("Graphs"_sel, [](Properties& d) {
        set(d, "point_size", 8.0);
        set(d, "line_width", 3.0);
        set(d, "visibility_point", true);
        set(d, "visibility_line", true);
        set(d, "visibility_circle_visualization", true);
        set(d, "color", yellow);
        set(d, "color_point", Color4f(1, 0, 0, 1));
        set(d, "color_line", Color4f(0, 0, 1, 1));
        set(d, "color_circle_visualization", Color4f(0, 1, 0, 1));
        set(d, "circle_visualization_feature_name", "diameter");
        set(d, "line_blending_edge_feature_name", "");
        set(d, "line_blending_node_feature_name", "");
        set(d, "only_draw_nontrivial_nodes", true);
        set(d, "draw_direction_on_lines", false);
        set(d, "colormap", "Grayscale");
    });
    // Declares no material_mode, so the read-back leaves pointcloudMaterialMode at its own default
    // until a change of that parameter writes the declaration.
    sheet.appendOrModify("PointClouds"_sel, [](Properties& d) {
        set(d, "color", yellow);
        set(d, "show_label_text", false);
        set(d, "point_size", 5.0f);
        set(d, "visibility", true);
    });
    sheet.appendOrModify("Splines"_sel, [](Properties& d) {
        set(d, "color", Color4f(1, 0.5f, 0.5f, 1));
        set(d, "smooth_spline", true);
        set(d, "tube_thickness", 0.0);
        set(d, "tube_end_t", 1.0);
        set(d, "show_label_text", false);
        set(d, "point_size", 0.0f);
        set(d, "line_width", 1.0);
        set(d, "visibility", true);
    });
    sheet.appendOrModify("Images"_sel, [](Properties& d) { set(d, "visibility", false); });
    return sheet;
}

StyleSheet selectionBehavior()
{
    StyleSheet sheet("Revududu System Selection behavior");
    sheet.appendOrModify("*:focus"_sel, [](Properties& d) { set(d, "visibility_outline", true); });
    // Needs both conditions: with "!selected" alone, the rule would also apply while
    // "any-selected" does not hold.
    sheet.appendOrModify("*:!selected:any-selected"_sel, [](Properties& d) { set(d, "alpha", "-75%"); });
    sheet.appendOrModify("Keypoints:focus"_sel, [](Properties& d) {
        set(d, "color", Color4d(1.0, 0.5, 0.0, 1.0));
        set(d, "show_label_text", true);
    });
    // Repeats what the plain "Images" rule already says, yet it must stay: showImages is read back
    // only when both rules declare a visibility. False and false give None.
    sheet.appendOrModify("Images:focus"_sel, [](Properties& d) { set(d, "visibility", false); });
    return sheet;
}

StyleSheet hiddenAttributes()
{
    StyleSheet sheet(hiddenAttributesSheet);
    // The single and the double bracket forms are different selectors, so each condition is listed
    // in both. The hidden_3d rules switch off only the surface of a mesh and leave its general
    // visibility as it was.
    sheet.appendOrModify(R"(*[hidden="true"])"_sel, [](Properties& d) { set(d, "visibility", false); });
    sheet.appendOrModify(R"(*[[hidden="true"]])"_sel, [](Properties& d) { set(d, "visibility", false); });
    sheet.appendOrModify(R"(Meshes[[hidden_3d="true"]])"_sel,
                         [](Properties& d) { set(d, "visibility_surface", false); });
    sheet.appendOrModify(R"(Meshes[hidden_3d="true"])"_sel, [](Properties& d) { set(d, "visibility_surface", false); });
    return sheet;
}

StyleSheet projectiveVisualization()
{
    StyleSheet sheet("Revududu System Projective visualization");
    sheet.appendOrModify(R"(*[hidden_xrays="true"]:projective)"_sel,
                         [](Properties& d) { set(d, "visibility", false); });
    // This sheet follows the selection sheet, so the outline is on for every mesh under this
    // pseudo-class, focused or not.
    sheet.appendOrModify("Meshes:projective"_sel, [](Properties& d) {
        set(d, "alpha_surface", 0.1);
        set(d, "outline_width", 2.0);
        set(d, "visibility_outline", true);
    });
    return sheet;
}

// One rule per anatomy, in the table's key order: "Meshes#key" also selects the parts of an
// anatomy ("key.left").
StyleSheet anatomyColors()
{
    StyleSheet sheet("Revududu System Default Rivized Colors");
    for (const auto& [key, entry] : AnatomiesInfo::instance().anatomies)
    {
        const Color4f color(entry.color[0], entry.color[1], entry.color[2], entry.color[3]);
        // The lambda holds a reference to the loop's local colour, which relies on the edit
        // running inside this call. The selector is built from the key directly, without going
        // through selector text.
        sheet.appendOrModify(RivizedPlugin::SelectorElem(RivizedPlugin::ContentType::Meshes, key),
                             [&color](Properties& d) { set(d, "color", color); });
    }
    return sheet;
}
}    // namespace

// Only adds and never clears, so it expects the empty list of a component under construction; a
// second call would double each sheet.
void ASCDisplayOptions::initDefaultStyles()
{
    // Every sheet goes before the hiding rules, which must win over everything; the first
    // three find no such sheet yet and are appended, so the hiding sheet lands third and the
    // last two are inserted before it.
    addStyleSheet(defaultValues(), hiddenAttributesSheet);
    addStyleSheet(selectionBehavior(), hiddenAttributesSheet);
    addStyleSheet(hiddenAttributes(), hiddenAttributesSheet);
    addStyleSheet(projectiveVisualization(), hiddenAttributesSheet);
    // Inserted directly before the hiding sheet, it lands behind the projective sheet added just
    // above.
    addStyleSheet(anatomyColors(), hiddenAttributesSheet);
}
}    // namespace Revududu
