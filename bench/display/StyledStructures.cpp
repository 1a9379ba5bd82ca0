#include "bench/display/BuiltInShapedStyles.h"

#include "model/AnatomiesInfo.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Core>
#include <fmt/format.h>

namespace Revududu::Bench
{
namespace
{
using RivizedPlugin::ContentType;
using RivizedPlugin::Selector;
using RivizedPlugin::SelectorElem;
using RivizedPlugin::StyleSheet;

Selector selector(const std::string& text)
{
    return Selector::parse(text).value();
}

const Eigen::Vector4f white(1, 1, 1, 1);
const Eigen::Vector4f yellow(1, 1, 0, 1);

void addDefaults(StyleSheet& sheet)
{
    sheet.appendOrModify(selector("*"), [](Properties& d) {
        d.setParam("color", std::string("white"));
        d.setParam("alpha", 1.0);
        d.setParam("visibility", true);
        d.setParam("allow_object_attributes_override", true);
    });
    sheet.appendOrModify(selector("Meshes"), [](Properties& d) {
        for (const char* name : {"color", "color_surface", "color_line", "color_cross_section", "color_wireframe",
                                 "color_outline"})
            d.setParam(name, white);
        d.setParam("visibility_surface", true);
        d.setParam("visibility_line", true);
        d.setParam("visibility_cross_section", false);
        d.setParam("alpha_cross_section", std::string("-90%"));
        d.setParam("visibility_wireframe", false);
        d.setParam("line_width", 1.0);
        d.setParam("visibility_outline", false);
        d.setParam("outline_width", 2.0);
        d.setParam("material_mode", std::string("uniform"));
        d.setParam("specular_surface", Eigen::Vector4f(0.1f, 0.1f, 0.1f, 1));
        d.setParam("shininess_surface", 50.0);
    });
    sheet.appendOrModify(selector("Planes"), [](Properties& d) {
        d.setParam("show_only_plane_normals", false);
        d.setParam("show_label_text", false);
        d.setParam("color", yellow);
        d.setParam("plane_normal_length", 10.0);
        d.setParam("visibility", false);
    });
    sheet.appendOrModify(selector("Keypoints"), [](Properties& d) {
        d.setParam("color", yellow);
        d.setParam("show_label_text", false);
        d.setParam("show_label_text_debug", false);
        d.setParam("as_crosshair", false);
        d.setParam("point_size", 5.0f);
        d.setParam("label_pixel_offset", Eigen::Vector2d(6, 0));
        d.setParam("visibility", true);
    });
    sheet.appendOrModify(selector("Graphs"), [](Properties& d) {
        d.setParam("point_size", 8.0);
        d.setParam("line_width", 3.0);
        d.setParam("visibility_point", true);
        d.setParam("visibility_line", true);
        d.setParam("visibility_circle_visualization", true);
        d.setParam("color", yellow);
        d.setParam("color_point", Eigen::Vector4f(1, 0, 0, 1));
        d.setParam("color_line", Eigen::Vector4f(0, 0, 1, 1));
        d.setParam("color_circle_visualization", Eigen::Vector4f(0, 1, 0, 1));
        d.setParam("circle_visualization_feature_name", std::string("diameter"));
        d.setParam("line_blending_edge_feature_name", std::string());
        d.setParam("line_blending_node_feature_name", std::string());
        d.setParam("only_draw_nontrivial_nodes", true);
        d.setParam("draw_direction_on_lines", false);
        d.setParam("colormap", std::string("Grayscale"));
    });
    sheet.appendOrModify(selector("PointClouds"), [](Properties& d) {
        d.setParam("color", yellow);
        d.setParam("show_label_text", false);
        d.setParam("point_size", 5.0f);
        d.setParam("visibility", true);
    });
    sheet.appendOrModify(selector("Splines"), [](Properties& d) {
        d.setParam("color", Eigen::Vector4f(1, 0.5f, 0.5f, 1));
        d.setParam("smooth_spline", true);
        d.setParam("tube_thickness", 0.0);
        d.setParam("tube_end_t", 1.0);
        d.setParam("show_label_text", false);
        d.setParam("point_size", 0.0f);
        d.setParam("line_width", 1.0);
        d.setParam("visibility", true);
    });
    sheet.appendOrModify(selector("Images"), [](Properties& d) { d.setParam("visibility", false); });
}

void addSelectionBehaviour(StyleSheet& sheet)
{
    sheet.appendOrModify(selector("*:focus"), [](Properties& d) { d.setParam("visibility_outline", true); });
    sheet.appendOrModify(selector("*:!selected:any-selected"),
                         [](Properties& d) { d.setParam("alpha", std::string("-75%")); });
    sheet.appendOrModify(selector("Keypoints:focus"), [](Properties& d) {
        d.setParam("color", Eigen::Vector4d(1.0, 0.5, 0.0, 1.0));
        d.setParam("show_label_text", true);
    });
    sheet.appendOrModify(selector("Images:focus"), [](Properties& d) { d.setParam("visibility", false); });
}

void addProjective(StyleSheet& sheet)
{
    sheet.appendOrModify(selector("*[hidden_xrays=\"true\"]:projective"),
                         [](Properties& d) { d.setParam("visibility", false); });
    sheet.appendOrModify(selector("Meshes:projective"), [](Properties& d) {
        d.setParam("alpha_surface", 0.1);
        d.setParam("outline_width", 2.0);
        d.setParam("visibility_outline", true);
    });
}

void addAnatomyColors(StyleSheet& sheet)
{
    for (const auto& [key, entry] : AnatomiesInfo::instance().anatomies)
    {
        const Eigen::Vector4f color(entry.color[0], entry.color[1], entry.color[2], entry.color[3]);
        sheet.appendOrModify(SelectorElem(ContentType::Meshes, key),
                             [&color](Properties& d) { d.setParam("color", color); });
    }
}

void addHiding(StyleSheet& sheet)
{
    for (const char* text : {"*[hidden=\"true\"]", "*[[hidden=\"true\"]]"})
        sheet.appendOrModify(selector(text), [](Properties& d) { d.setParam("visibility", false); });
    for (const char* text : {"Meshes[[hidden_3d=\"true\"]]", "Meshes[hidden_3d=\"true\"]"})
        sheet.appendOrModify(selector(text), [](Properties& d) { d.setParam("visibility_surface", false); });
}
}    // namespace

void addBuiltInShapedRules(ASCDisplayOptions& options)
{
    addDefaults(options.styleSheets[0]);
    addSelectionBehaviour(options.styleSheets[1]);
    addProjective(options.styleSheets[2]);
    addAnatomyColors(options.styleSheets[3]);
    addHiding(options.styleSheets[4]);
}

std::vector<std::unique_ptr<GenericAnatomicalStructure>> styledStructures()
{
    std::vector<std::string> identifiers;
    for (const auto& [key, entry] : AnatomiesInfo::instance().anatomies)
        identifiers.push_back(key);
    for (std::size_t i = 0; identifiers.size() < 100; ++i)
        identifiers.push_back(identifiers[i] + ".part");

    std::vector<std::unique_ptr<GenericAnatomicalStructure>> structures;
    for (std::size_t s = 0; s < identifiers.size(); ++s)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifiers[s]);
        if (s == 7)
            structure->attributes().setParam("hidden", std::string("true"));
        for (int i = 0; i < 12; ++i)
        {
            auto& entry = *structure->meshes().set(fmt::format("mesh.{:02d}", i), std::make_unique<Mesh>());
            if (i % 4 == 1)
                entry.modify([](Properties& a) { a.setParam("color", std::string("#ff8000")); });
            if (i % 6 == 5)
                entry.modify([](Properties& a) { a.setParam("hidden_3d", std::string("true")); });
        }
        for (int i = 0; i < 10; ++i)
            structure->keypoints()[fmt::format("point.{:02d}", i)] = Eigen::Vector3d(i, s, 0);
        for (int i = 0; i < 4; ++i)
            structure->planes()[fmt::format("plane.{}", i)] = Eigen::Vector4d(0, 0, 1, i);
        for (int i = 0; i < 2; ++i)
        {
            structure->pointClouds().set(fmt::format("cloud.{}", i), std::make_unique<PointCloud>());
            structure->splines().set(fmt::format("spline.{}", i), std::make_unique<Spline>());
        }
        structures.push_back(std::move(structure));
    }
    return structures;
}

std::set<std::string> pseudoClassesOf(std::size_t index)
{
    const bool focused = index == 0;
    return {focused ? "focus" : "!focus", focused ? "selected" : "!selected", "any-selected", "!is2d", "!projective"};
}
}    // namespace Revududu::Bench
