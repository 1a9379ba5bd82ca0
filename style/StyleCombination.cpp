#include "style/StyleSheet.h"

#include "platform/core/Log.h"
#include "style/StyleProperty.h"
#include "style/StyleText.h"

#include <Eigen/Core>
#include <fmt/format.h>

#include <set>

namespace RivizedPlugin
{
namespace
{
using Revududu::Properties;
using Rules = std::vector<const StyleSheet::StyleRule*>;

std::string fourNumbers(double r, double g, double b, double a)
{
    return fmt::format("{:.6f} {:.6f} {:.6f} {:.6f}", r, g, b, a);
}

// A colour value as the display reads it: hexadecimal and named colours become four numbers,
// three numbers get an opaque alpha; anything else stays as written.
std::string colorValue(const std::string& value, const Properties& declarations, const std::string& declaredName)
{
    if (!value.empty() && value.front() == '#')
    {
        const std::optional<std::array<int, 4>> bytes = StyleText::hexColorBytes(value);
        return bytes ? fourNumbers((*bytes)[0] / 255.0, (*bytes)[1] / 255.0, (*bytes)[2] / 255.0, (*bytes)[3] / 255.0)
                     : value;
    }
    std::vector<double> numbers;
    if (declarations.param(declaredName, numbers) && numbers.size() == 3)
        return value + " 1.0";
    const auto& named = StyleProperty::namedColors();
    if (const auto it = named.find(value); it != named.end())
        return fourNumbers(it->second[0], it->second[1], it->second[2], it->second[3]);
    return value;
}

bool isPercentage(const std::string& value)
{
    return value.size() >= 3 && value.back() == '%' && value[value.size() - 2] != '\\';
}

// Applies the declarations of rules, in order, onto a result. `warned` limits the message about
// unreadable percentages to one per call.
class Combination
{
public:
    explicit Combination(Properties start)
        : m_result(std::move(start))
    {
    }

    void apply(const Properties& declarations, const std::string& name)
    {
        std::string value;
        declarations.param(name, value);
        if (isPercentage(value))
            return applyPercentage(name, value);
        const std::string trimmed(StyleText::trimmed(value));
        std::optional<std::string> color;
        for (const std::string& target : StyleProperty::propertyNamesToOverwrite(name))
        {
            if (!StyleProperty::isColorValuedPropertyName(target))
            {
                m_result.setParam(target, trimmed);
                continue;
            }
            if (!color)
                color = colorValue(trimmed, declarations, name);
            m_result.setParam(target, *color);
        }
    }

    Properties take() { return std::move(m_result); }

private:
    // A relative change of every number the name sets: "+50%" makes 4 into 6; an alpha without
    // a value counts as 1. Other values (colours, flags, texts, nothing) stay.
    void applyPercentage(const std::string& name, const std::string& value)
    {
        const std::optional<StyleText::LeadingNumber> number = StyleText::leadingNumber(value);
        if (!number)
        {
            if (!m_warned && Revududu::Log::g_globalLevel <= Revududu::Log::Error &&
                Revududu::Log::isAccepted(Revududu::Log::Error, ""))
                Revududu::Log::log(Revududu::Log::Error, "", "Could not parse as percentage " + value);
            m_warned = true;
            return;
        }
        const double factor = number->value / 100 + 1;
        for (const std::string& target : StyleProperty::propertyNamesToOverwrite(name))
        {
            double current = 1.0;
            if (m_result.param(target, current))
                m_result.setParam(target, factor * current);
            else if (StyleProperty::isAlphaPropertyName(target))
                m_result.setParam(target, factor);
        }
    }

    Properties m_result;
    bool m_warned = false;
};

Properties combineImpl(const Rules& rules, const Properties* base)
{
    Combination combination(base ? *base : Properties());
    // A rule's declarations are listed in byte order of their names, so a shorthand ("color")
    // comes before the names it sets ("color_surface"), which therefore win within the rule.
    for (const StyleSheet::StyleRule* rule : rules)
        for (const std::string& name : rule->declarations().paramNames())
            combination.apply(rule->declarations(), name);
    return combination.take();
}

// Every "alpha<suffix>" is multiplied into the alpha of "color<suffix>" (white when that is
// missing or unreadable) and removed.
void foldAlphaIntoColor(Properties& style)
{
    std::set<std::string> suffixes;
    for (const std::string& name : style.paramNames())
        if (StyleProperty::isAlphaPropertyName(name))
            suffixes.insert(name.substr(5));
    for (const std::string& suffix : suffixes)
    {
        const std::string colorName = "color" + suffix;
        const std::string alphaName = "alpha" + suffix;
        Eigen::Vector4d color(1, 1, 1, 1);
        style.param(colorName, color);
        double alpha = 1;
        style.param(alphaName, alpha);
        color[3] *= alpha;
        style.setParam(colorName, color);
        style.removeParam(alphaName);
    }
}
}    // namespace

Properties StyleSheet::StyleRule::combine(const Rules& rules,
                                          std::optional<std::reference_wrapper<const Properties>> objectAttributes)
{
    Properties style = combineImpl(rules, nullptr);
    bool allowOverride = false;
    if (objectAttributes && style.param("allow_object_attributes_override", allowOverride) && allowOverride)
    {
        const StyleSheet overrides = StyleProperty::createObjectAttributesOverrideStyle(objectAttributes->get());
        Rules overrideRules;
        for (const StyleRule& rule : overrides.styleRules)
            overrideRules.push_back(&rule);
        style = combineImpl(overrideRules, &style);
    }
    foldAlphaIntoColor(style);
    return style;
}
}    // namespace RivizedPlugin
