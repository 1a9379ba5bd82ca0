/*
 * Sorts style property names into the colour, alpha and visibility families, expands a family's
 * bare name into the names it sets, and turns an object's own attributes into declarations. The
 * family tests look only at the text, so "color_foo" counts as a colour name although no shorthand
 * list holds it. The lists are shared by pointer, while propertyNamesToOverwrite() hands out
 * copies.
 */
#include "style/StyleProperty.h"

namespace RivizedPlugin::StyleProperty
{
namespace
{
// The character after the family must be an underscore: for "color", "color_line" passes and
// "colors" fails. The equal-length test comes first, so that character is only read when it
// exists. The family must not be empty, because its front is read.
bool isFamilyName(std::string_view name, std::string_view family)
{
    // The first letter rules out most names without comparing texts: every drawn object's style
    // asks this of each of its names.
    return !name.empty() && name.front() == family.front() && name.substr(0, family.size()) == family &&
           (name.size() == family.size() || name[family.size()] == '_');
}
}    // namespace

bool isColorPropertyName(std::string_view name)
{
    return isFamilyName(name, "color");
}

bool isAlphaPropertyName(std::string_view name)
{
    return isFamilyName(name, "alpha");
}

bool isVisibilityPropertyName(std::string_view name)
{
    return isFamilyName(name, "visibility");
}

bool isColorValuedPropertyName(std::string_view name)
{
    return isColorPropertyName(name) || name == "specular_surface" || name == "ambient_surface" ||
           name == "diffuse_surface";
}

const std::vector<std::string>* shorthandNames(std::string_view name)
{
    // Built on the first call and kept until the process ends, so the returned pointers stay
    // valid. Each list includes the bare name itself.
    static const std::vector<std::string> colors = {
        "color",           "color_outline", "color_surface", "color_cross_section",
        "color_wireframe", "color_line",    "color_point",   "color_circle_visualization"};
    static const std::vector<std::string> alphas = {
        "alpha",      "alpha_outline", "alpha_surface",              "alpha_cross_section",
        "alpha_line", "alpha_point",   "alpha_circle_visualization", "alpha_wireframe"};
    static const std::vector<std::string> visibilities = {
        "visibility",      "visibility_outline", "visibility_surface",
        "visibility_cross_section", "visibility_line", "visibility_point",
        "visibility_circle_visualization", "visibility_wireframe"};
    if (name == "color")
        return &colors;
    if (name == "alpha")
        return &alphas;
    if (name == "visibility")
        return &visibilities;
    return nullptr;
}

std::vector<std::string> propertyNamesToOverwrite(const std::string& name)
{
    const std::vector<std::string>* family = shorthandNames(name);
    // Only a bare family name expands; "color_line" yields just itself.
    return family ? *family : std::vector<std::string>{name};
}

Revududu::Properties objectAttributesOverride(const Revududu::Properties& attributes)
{
    Revududu::Properties declarations;
    std::vector<std::string> present;
    for (const char* name : {"color", "alpha"})
        if (attributes.hasParam(name))
            present.emplace_back(name);
    // With an empty filter the host copies everything; only copy when there is something.
    if (!present.empty())
        declarations.copyFrom(attributes, 0, present);
    // The result of param() decides, not the width: a numeric width of 0 still turns
    // "visibility_outline" on.
    double width = 0;
    if (attributes.param("outlineWidth", width))
    {
        declarations.setParam("outline_width", width);
        declarations.setParam("visibility_outline", true);
    }
    return declarations;
}

StyleSheet createObjectAttributesOverrideStyle(const Revududu::Properties& attributes)
{
    StyleSheet sheet("");
    // The lambda holds a reference to the attributes, so it must run before they go away.
    sheet.appendOrModify(Selector(), [&attributes](Revududu::Properties& declarations) {
        declarations.copyFrom(objectAttributesOverride(attributes));
    });
    return sheet;
}
}    // namespace RivizedPlugin::StyleProperty
