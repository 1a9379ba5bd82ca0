#include "style/StyleSheet.h"

#include "platform/core/Log.h"
#include "style/StyleProperty.h"
#include "style/StyleText.h"

#include <Eigen/Core>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>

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

// The named colours as a combination writes them, formatted once.
const std::unordered_map<std::string, std::string>& namedColorTexts()
{
    static const std::unordered_map<std::string, std::string> texts = [] {
        std::unordered_map<std::string, std::string> formatted;
        for (const auto& [name, rgba] : StyleProperty::namedColors())
            formatted.emplace(name, fourNumbers(rgba[0], rgba[1], rgba[2], rgba[3]));
        return formatted;
    }();
    return texts;
}

bool isPercentage(std::string_view value)
{
    return value.size() >= 3 && value.back() == '%' && value[value.size() - 2] != '\\';
}

std::size_t countWords(std::string_view text)
{
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!StyleText::isWhitespace(text[i]) && (i == 0 || StyleText::isWhitespace(text[i - 1])))
            ++words;
    return words;
}

// A colour text that one declaration sets under several names, read as four numbers at most
// once.
struct ColorText
{
    explicit ColorText(std::string_view colorText)
        : text(colorText)
    {
    }

    bool read(Eigen::Vector4d& out)
    {
        if (!parsed)
        {
            readable = Properties::fromText(text, numbers);
            parsed = true;
        }
        if (readable)
            out = numbers;
        return readable;
    }

    std::string text;
    bool parsed = false;
    bool readable = false;
    Eigen::Vector4d numbers = Eigen::Vector4d::Zero();
};

// One style value while rules are combined: a text, a number or a colour of four numbers. Each
// is written into the result at the end as the host writes a text, a number or a four-number
// vector.
struct StyleValue
{
    enum class Kind : unsigned char
    {
        Text,
        Number,
        Color,
    };
    Kind kind = Kind::Text;
    std::string_view text;
    ColorText* colorText = nullptr;
    double number = 0;
    std::array<double, 4> color = {};

    bool readNumber(double& out) const
    {
        if (kind == Kind::Number)
            out = number;
        return kind == Kind::Number || (kind == Kind::Text && Properties::fromText(text, out));
    }

    bool readFlag(bool& out) const
    {
        if (kind == Kind::Number)
            return Properties::fromText(Properties::toText(number), out);
        return kind == Kind::Text && Properties::fromText(text, out);
    }

    bool readColor(Eigen::Vector4d& out) const
    {
        if (kind == Kind::Color)
            out = Eigen::Vector4d(color.data());
        else if (kind == Kind::Text)
            return colorText ? colorText->read(out) : Properties::fromText(text, out);
        return kind == Kind::Color;
    }
};

// Applies declarations, in order, onto the style values; the message about unreadable
// percentages comes at most once per pass. Values are held by name until the end, which writes
// each name once: combining sets most names several times.
//
// Names and texts are views of the rules' declarations, of the shorthands' name lists or of
// strings the combination keeps, all of which outlive it.
class Combination
{
public:
    // Room for every name a style usually has, so that the table does not grow on the way.
    Combination() { m_values.reserve(64); }

    void startPass() { m_warned = false; }

    // The declarations of one rule, by name in byte order, so that a shorthand ("color") comes
    // before the names it sets ("color_surface"), which therefore win within the rule.
    void apply(const Properties& declarations)
    {
        declarations.forEachParam([this, &declarations](const std::string& name, const Properties::Value& value) {
            // The value text as stored; a value that is no text reads as the empty text.
            apply(declarations, name, value.shape == Properties::Value::Shape::Text ? value.text : std::string_view());
        });
    }

    const StyleValue* find(std::string_view name) const
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : &it->second;
    }

    // Every "alpha<suffix>" is multiplied into the alpha of "color<suffix>" (white when that is
    // missing or unreadable) and removed. Each suffix is folded on its own, so their order does
    // not matter.
    void foldAlphaIntoColor()
    {
        std::vector<std::string_view> alphaNames;
        for (const auto& [name, value] : m_values)
            if (StyleProperty::isAlphaPropertyName(name))
                alphaNames.push_back(name);
        for (const std::string_view alphaName : alphaNames)
        {
            const std::string_view colorName = colorNameFor(alphaName.substr(5));
            Eigen::Vector4d color(1, 1, 1, 1);
            if (const StyleValue* current = find(colorName); current && !current->readColor(color))
                color = Eigen::Vector4d(1, 1, 1, 1);
            double alpha = 1;
            find(alphaName)->readNumber(alpha);
            StyleValue& folded = m_values[colorName];
            folded.kind = StyleValue::Kind::Color;
            folded.color = {color[0], color[1], color[2], color[3] * alpha};
            m_values.erase(alphaName);
        }
    }

    Properties result() const
    {
        Properties style;
        // The folded colours of one style are mostly alike: format each distinct one once.
        std::vector<std::pair<std::array<double, 4>, std::string>> colorTexts;
        for (const auto& [name, value] : m_values)
        {
            switch (value.kind)
            {
            case StyleValue::Kind::Text:
                style.setParamValue(name, Properties::Value{Properties::Value::Shape::Text, std::string(value.text), {}});
                break;
            case StyleValue::Kind::Number: style.setParam(name, value.number); break;
            case StyleValue::Kind::Color:
            {
                const std::array<double, 4>& color = value.color;
                auto it = std::find_if(colorTexts.begin(), colorTexts.end(),
                                       [&color](const auto& known) { return known.first == color; });
                if (it == colorTexts.end())
                    it = colorTexts.insert(colorTexts.end(), {color, Properties::toText(Eigen::Vector4d(color.data()))});
                style.setParam(name, it->second);
                break;
            }
            }
        }
        return style;
    }

private:
    void apply(const Properties& declarations, const std::string& name, std::string_view value)
    {
        if (isPercentage(value))
            return applyPercentage(name, value);
        const std::string_view trimmed = StyleText::trimmed(value);
        // Every name a shorthand sets is of its family: colours all, or none.
        ColorText* color =
            StyleProperty::isColorValuedPropertyName(name) ? colorValue(trimmed, declarations, name) : nullptr;
        const std::string_view text = color ? std::string_view(color->text) : trimmed;
        if (const std::vector<std::string>* family = StyleProperty::shorthandNames(name))
            for (const std::string& target : *family)
                setText(target, text, color);
        else
            setText(name, text, color);
    }

    // A colour value as the display reads it: hexadecimal and named colours become four
    // numbers, three numbers get an opaque alpha; anything else stays as written.
    ColorText* colorValue(std::string_view value, const Properties& declarations, const std::string& name)
    {
        if (!value.empty() && value.front() == '#')
        {
            const std::optional<std::array<int, 4>> bytes = StyleText::hexColorBytes(value);
            if (!bytes)
                return &m_colors.emplace_back(value);
            return &m_colors.emplace_back(
                fourNumbers((*bytes)[0] / 255.0, (*bytes)[1] / 255.0, (*bytes)[2] / 255.0, (*bytes)[3] / 255.0));
        }
        // The rule's own declaration as written counts, read as numbers: three of them. A text
        // of another word count cannot be three numbers, and is not read.
        std::vector<double> numbers;
        if ((value.empty() || countWords(value) == 3) && declarations.param(name, numbers) && numbers.size() == 3)
            return &m_colors.emplace_back(std::string(value) + " 1.0");
        const auto& named = namedColorTexts();
        if (const auto it = named.find(std::string(value)); it != named.end())
            return &m_colors.emplace_back(it->second);
        return &m_colors.emplace_back(value);
    }

    // A relative change of every number the name sets: "+50%" makes 4 into 6; an alpha without
    // a value counts as 1. Other values (colours, flags, texts, nothing) stay.
    void applyPercentage(const std::string& name, std::string_view value)
    {
        const std::optional<StyleText::LeadingNumber> number = StyleText::leadingNumber(value);
        if (!number)
        {
            if (!m_warned && Revududu::Log::g_globalLevel <= Revududu::Log::Error &&
                Revududu::Log::isAccepted(Revududu::Log::Error, ""))
                Revududu::Log::log(Revududu::Log::Error, "", "Could not parse as percentage " + std::string(value));
            m_warned = true;
            return;
        }
        const double factor = number->value / 100 + 1;
        if (const std::vector<std::string>* family = StyleProperty::shorthandNames(name))
            for (const std::string& target : *family)
                scale(target, factor);
        else
            scale(name, factor);
    }

    void scale(const std::string& name, double factor)
    {
        double current = 1.0;
        const StyleValue* value = find(name);
        if (value && value->readNumber(current))
            setNumber(name, factor * current);
        else if (StyleProperty::isAlphaPropertyName(name))
            setNumber(name, factor);
    }

    void setText(std::string_view name, std::string_view text, ColorText* color)
    {
        StyleValue& value = m_values[name];
        value.kind = StyleValue::Kind::Text;
        value.text = text;
        value.colorText = color;
    }

    void setNumber(std::string_view name, double number)
    {
        StyleValue& value = m_values[name];
        value.kind = StyleValue::Kind::Number;
        value.number = number;
    }

    const std::string& keep(std::string text) { return m_kept.emplace_back(std::move(text)); }

    // "color" and the suffix: the colour shorthand's own name when it is one of them.
    std::string_view colorNameFor(std::string_view suffix)
    {
        for (const std::string& name : *StyleProperty::shorthandNames("color"))
            if (std::string_view(name).substr(5) == suffix)
                return name;
        return keep("color" + std::string(suffix));
    }

    std::unordered_map<std::string_view, StyleValue> m_values;
    std::deque<ColorText> m_colors;
    std::deque<std::string> m_kept;
    bool m_warned = false;
};

// The declarations of the rules, in order, applied onto what the combination holds.
void combineImpl(const std::vector<const Properties*>& declarationSets, Combination& combination)
{
    combination.startPass();
    for (const Properties* declarations : declarationSets)
        combination.apply(*declarations);
}
}    // namespace

Properties StyleSheet::StyleRule::combine(const Rules& rules,
                                          std::optional<std::reference_wrapper<const Properties>> objectAttributes)
{
    std::vector<const Properties*> declarations;
    declarations.reserve(rules.size());
    for (const StyleRule* rule : rules)
        declarations.push_back(&rule->declarations());
    Combination combination;
    combineImpl(declarations, combination);

    // The declarations of the override sheet's one rule (createObjectAttributesOverrideStyle),
    // without building a sheet for every object drawn; for most objects there are none.
    Properties overrides;
    bool allowOverride = false;
    const StyleValue* allow = combination.find("allow_object_attributes_override");
    if (objectAttributes && allow && allow->readFlag(allowOverride) && allowOverride)
        overrides = StyleProperty::objectAttributesOverride(objectAttributes->get());
    if (!overrides.empty())
        combineImpl({&overrides}, combination);

    combination.foldAlphaIntoColor();
    return combination.result();
}
}    // namespace RivizedPlugin
