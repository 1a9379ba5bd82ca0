#include "style/StyleSheet.h"

#include "style/StyleProperty.h"
#include "style/StyleText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace RivizedPlugin
{
namespace
{
using Revududu::Properties;

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool readsAsTrue(std::string_view text)
{
    const std::string lower = lowerCase(StyleText::trimmed(text));
    return lower == "1" || lower == "true";
}

// Every parameter of the tree with its path, the tree's own first (in byte order), then those
// of each sub-tree in turn.
void collectNames(const Properties& tree, const std::string& prefix, std::vector<std::string>& names)
{
    for (const std::string& name : tree.paramNames())
        names.push_back(prefix + name);
    for (const Properties* sub : tree.subPropertiesList())
        collectNames(*sub, prefix + sub->name() + "/", names);
}

std::string hexColor(const std::vector<double>& numbers)
{
    std::string text = "#";
    for (double c : numbers)
    {
        const double clamped = std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0);
        text += fmt::format("{:02x}", int(std::lround(clamped * 255.0)));
    }
    return text;
}

std::string valueText(const Properties& declarations, const std::string& name, bool hexColors)
{
    std::string text;
    declarations.param(name, text);
    std::vector<double> numbers;
    const bool isNumberList = declarations.param(name, numbers) && !numbers.empty();
    if (isNumberList && StyleProperty::isColorValuedPropertyName(name))
    {
        if (hexColors && (numbers.size() == 3 || numbers.size() == 4))
            return hexColor(numbers);
        if (const std::vector<std::string_view> parts = words(text); numbers.size() == 4 && parts.size() == 4)
            text = fmt::format("({} {} {} / {})", parts[0], parts[1], parts[2], parts[3]);
        else if (numbers.size() == 3)
            text = "(" + text + ")";
    }
    else if (isNumberList && numbers.size() == 2 && name == "label_pixel_offset")
        return "(" + text + ")";
    if (declarations.paramType(name) == Revududu::PropertiesDetail::Flag)
        return readsAsTrue(text) ? "true" : "false";
    return text;
}

// A colour as the text reader stores it: hexadecimal becomes "r g b / a" in units of 1/255,
// parentheses go, and "r g b / a" becomes four numbers.
std::string readColor(std::string value)
{
    if (const std::optional<std::array<int, 4>> bytes = StyleText::hexColorBytes(value))
        value = fmt::format("{:g} {:g} {:g} / {:g}", (*bytes)[0] / 255.0, (*bytes)[1] / 255.0, (*bytes)[2] / 255.0,
                            (*bytes)[3] / 255.0);
    value = std::string(StyleText::withoutEnclosingParentheses(value));
    const std::vector<std::string> halves =
        Revududu::String::split(StyleText::trimmed(value), "/", Revududu::String::SplitOptions(Revududu::String::SkipEmpty));
    if (halves.size() != 2)
        return value;
    const std::vector<std::string_view> rgb = words(halves[0]);
    const std::vector<std::string_view> alpha = words(halves[1]);
    if (rgb.size() != 3 || alpha.size() != 1)
        return value;
    return fmt::format("{} {} {} {}", rgb[0], rgb[1], rgb[2], alpha[0]);
}

// One "name: value" piece into the declarations; false when it is not a valid declaration.
bool readDeclaration(std::string_view piece, Properties& declarations)
{
    const std::vector<std::string> parts = Revududu::String::split(piece, ":");
    if (parts.size() != 2)
        return false;
    const std::string name(StyleText::trimmed(parts[0]));
    std::string value(StyleText::trimmed(parts[1]));
    // Property trees read a "/" in a parameter name as a path into sub-trees: such a name would
    // not come back as written ("/ a" is stored as " a", written back as "a").
    if (value.empty() || name.find('/') != std::string::npos)
        return false;
    if (const std::string lower = lowerCase(value); lower == "true" || lower == "false")
        value = lower == "true" ? "1" : "0";
    if (StyleProperty::isColorValuedPropertyName(name))
        value = readColor(std::move(value));
    else if (name == "label_pixel_offset")
        value = std::string(StyleText::withoutEnclosingParentheses(value)) + " ";
    // A value that only its parentheses made non-empty ("()") would be written back as an
    // empty value, which no reader takes: refuse it here, as any empty value.
    if (StyleText::trimmed(value).empty())
        return false;
    declarations.setParam(name, value);
    return true;
}
}    // namespace

std::string StyleSheet::StyleRule::toText(bool hexColors) const
{
    const std::optional<std::string>& invalid = m_selector.invalidSelectorInput();
    std::string text = (invalid ? *invalid : m_selector.str()) + " {\n";
    std::vector<std::string> names;
    collectNames(m_declarations, "", names);
    for (const std::string& name : names)
        text += "  " + name + ": " + valueText(m_declarations, name, hexColors) + ";\n";
    return text + "}\n";
}

std::string StyleSheet::toText(bool hexColors) const
{
    std::string text;
    for (std::size_t i = 0; i < styleRules.size(); ++i)
        text += (i ? "\n" : "") + styleRules[i].toText(hexColors);
    return text;
}

std::optional<StyleSheet::StyleRule> StyleSheet::StyleRule::fromText(std::string_view text)
{
    const std::size_t open = text.find('{');
    const std::size_t close = text.rfind('}');
    if (text.empty() || open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    const std::optional<Selector> selector = Selector::parse(std::string(StyleText::trimmed(text.substr(0, open))));
    if (!selector)
        return std::nullopt;

    Properties configuration;
    configuration.setParam("selector", *selector);
    configuration.setParamAttributes("selector", {{"label", "Selector"}});
    Properties& declarations = *configuration.addSubProperties("Declarations");
    const std::string_view body = StyleText::trimmed(text.substr(open + 1, close - open - 1));
    const auto pieces = Revududu::String::SplitOptions(Revududu::String::SkipEmpty) | Revududu::String::Trim;
    for (const std::string& piece : Revududu::String::split(body, ";", pieces))
        if (!readDeclaration(piece, declarations))
            return std::nullopt;

    // Through a configuration and back, so that the declarations carry the types and hints a
    // configured rule has (a visibility read as "1" becomes a flag, written back as "true").
    StyleRule first;
    first.configure(&configuration);
    Properties written;
    first.configuration(&written);
    StyleRule rule;
    rule.configure(&written);
    return rule;
}

std::optional<StyleSheet> StyleSheet::fromText(std::string_view text)
{
    StyleSheet sheet;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (StyleText::isWhitespace(text[i]))
        {
            ++i;
            continue;
        }
        const std::size_t open = text.find('{', i);
        const std::size_t close = text.find('}', i);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
            text.find('{', open + 1) < close)
            return std::nullopt;
        const std::optional<StyleRule> rule = StyleRule::fromText(text.substr(i, close - i + 1));
        if (!rule)
            return std::nullopt;
        sheet.appendOrModify(rule->selector(),
                             [&rule](Properties& declarations) { declarations = rule->declarations(); });
        i = close + 1;
    }
    return sheet;
}
}    // namespace RivizedPlugin
