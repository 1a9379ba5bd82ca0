/*
 * Picks the property editor's hints for one style declaration from its property name and, for some
 * properties, from the form of its current value. The name is tested against one group after
 * another, and the first group that matches decides. Each path ends in setHints, which replaces
 * the attributes and touches the parameter type only when given one. The two lists of choices are
 * joined once and reused.
 */
#include "style/StyleRuleHints.h"

#include "platform/display/GlColormap.h"
#include "style/MaterialModeNames.h"
#include "style/StyleProperty.h"
#include "style/StyleText.h"

namespace RivizedPlugin::detail
{
namespace
{
using Revududu::Properties;
using Revududu::PropertiesDetail::ParamType;
using Attributes = std::vector<Properties::Attribute>;

// A number that does not start with a sign: signed values are relative changes.
bool isUnsignedNumber(const Properties& declarations, const std::string& name)
{
    double number = 0;
    if (!declarations.param(name, number))
        return false;
    // The sign has to come from the text, because "+0.5" and "0.5" give the same double.
    std::string text;
    declarations.param(name, text);
    const std::string_view value = StyleText::trimmed(text);
    return !value.empty() && value.front() != '+' && value.front() != '-';
}

const std::string& colormapNames()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::string names = [] {
        std::string joined;
        // Covers presets 0 to 9 inclusive; a preset numbered 10 would not be offered until this
        // bound is raised.
        for (int preset = 0; preset <= 9; ++preset)
            joined += (preset ? "," : "") + Revududu::GlColormap::presetToString(Revududu::GlColormap::Preset(preset));
        return joined;
    }();
    return names;
}

// The mesh modes, which the editor offers for every "material_mode".
const std::string& materialModeChoices()
{
    static const std::string names = [] {
        std::string joined;
        for (const std::string_view name : MaterialModeNames<Revududu::GlMesh::MaterialMode>::texts)
            joined.append(joined.empty() ? "" : ",").append(name);
        return joined;
    }();
    return names;
}

// An empty attribute list clears earlier hints, while an empty type leaves the parameter's present
// type as it is.
void setHints(Properties& declarations, const std::string& name, Attributes attributes,
              std::optional<ParamType> type)
{
    declarations.setParamAttributes(name, std::move(attributes));
    if (type)
        declarations.setParamType(name, *type);
}
}    // namespace

void setEditorHints(Properties& declarations, const std::string& name)
{
    if (StyleProperty::isColorValuedPropertyName(name))
    {
        std::vector<double> numbers;
        // "1 0 0" becomes a colour; a value of one or two numbers keeps its type but still gets
        // the "reduced" attribute.
        const bool isColorVector =
            declarations.param(name, numbers) && (numbers.size() == 3 || numbers.size() == 4);
        return setHints(declarations, name, {{"type", "reduced"}},
                        isColorVector ? std::optional(Revududu::PropertiesDetail::Color) : std::nullopt);
    }
    if (StyleProperty::isAlphaPropertyName(name) || name == "tube_end_t")
    {
        // A relative value such as "-75%" has no place on a 0 to 1 slider, so it loses any slider
        // an earlier value had.
        if (!isUnsignedNumber(declarations, name))
            return setHints(declarations, name, {}, std::nullopt);
        return setHints(declarations, name,
                        {{"min", "0.0"}, {"max", "1.0"}, {"step", "0.0001"}, {"withSlider", "true"}},
                        Revududu::PropertiesDetail::Number);
    }
    if (StyleProperty::isVisibilityPropertyName(name))
    {
        bool flag = false;
        // Only whether the value reads as a flag matters here; the flag itself is not used.
        const bool isFlag = declarations.param(name, flag);
        return setHints(declarations, name, {}, isFlag ? std::optional(Revududu::PropertiesDetail::Flag) : std::nullopt);
    }
    if (name == "shininess_surface")
    {
        if (!isUnsignedNumber(declarations, name))
            return setHints(declarations, name, {}, std::nullopt);
        return setHints(declarations, name,
                        {{"min", "1.0"}, {"max", "256.0"}, {"step", "1.0"}, {"withSlider", "true"}},
                        Revududu::PropertiesDetail::Number);
    }
    if (name == "material_mode")
        return setHints(declarations, name, {{"values", materialModeChoices()}},
                        Revududu::PropertiesDetail::Choice);
    if (name == "colormap")
        return setHints(declarations, name, {{"values", colormapNames()}}, Revududu::PropertiesDetail::Choice);
    setHints(declarations, name, {}, std::nullopt);
}
}    // namespace RivizedPlugin::detail
