#include "style/StyleSheet.h"

#include "platform/core/Log.h"
#include "style/CombinedStyle.h"
#include "style/StyleNameIndex.h"
#include "style/StyleProperty.h"
#include "style/StyleText.h"

#include <Eigen/Core>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// A colour text that one declaration sets under several names, read as four numbers at most
// once. The text is a view of the declaration, of a named colour's text or of a text the
// combination keeps.
struct ColorText
{
    std::string_view text;
    bool parsed = false;
    bool readable = false;
    Eigen::Vector4d numbers = Eigen::Vector4d::Zero();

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
};

struct NamedColorText
{
    std::string text;
    ColorText color;
};

// The named colours as a combination writes them, formatted and read back once. The map's
// nodes never move, so each colour's view of its own text stays valid.
const std::unordered_map<std::string, NamedColorText>& namedColorTexts()
{
    static const std::unordered_map<std::string, NamedColorText> colors = [] {
        std::unordered_map<std::string, NamedColorText> read;
        for (const auto& [name, rgba] : StyleProperty::namedColors())
        {
            NamedColorText& named = read[name];
            named.text = fourNumbers(rgba[0], rgba[1], rgba[2], rgba[3]);
            named.color = ColorText{named.text};
            Eigen::Vector4d numbers;
            named.color.read(numbers);
        }
        return read;
    }();
    return colors;
}

using HashedName = detail::StyleNameIndex::HashedName;

// The names each shorthand sets ("color", "alpha", "visibility", in this order), hashed once:
// a shorthand sets eight names every time a rule declares it.
const std::array<std::vector<HashedName>, 3>& shorthandFamilies()
{
    static const std::array<std::vector<HashedName>, 3> families = [] {
        std::array<std::vector<HashedName>, 3> hashed;
        const std::array<const char*, 3> shorthands = {"color", "alpha", "visibility"};
        for (std::size_t i = 0; i < shorthands.size(); ++i)
            for (const std::string& target : *StyleProperty::shorthandNames(shorthands[i]))
                hashed[i].push_back(detail::StyleNameIndex::hashed(target));
        return hashed;
    }();
    return families;
}

constexpr std::size_t noFamily = std::size_t(-1);

// For each name the alpha shorthand sets, the place of the colour of the same suffix among the
// names the colour shorthand sets: every alpha name has one.
const std::vector<std::size_t>& shorthandColorPlaces()
{
    static const std::vector<std::size_t> places = [] {
        std::vector<std::size_t> found;
        const std::vector<std::string>& colors = *StyleProperty::shorthandNames("color");
        for (const std::string& alpha : *StyleProperty::shorthandNames("alpha"))
        {
            const auto sameSuffix = [&alpha](const std::string& color) { return color.substr(5) == alpha.substr(5); };
            found.push_back(std::size_t(std::find_if(colors.begin(), colors.end(), sameSuffix) - colors.begin()));
        }
        return found;
    }();
    return places;
}

// The place of the shorthand in shorthandFamilies(), noFamily for any other name.
std::size_t shorthandFamily(std::string_view name)
{
    if (name == "color")
        return 0;
    if (name == "alpha")
        return 1;
    if (name == "visibility")
        return 2;
    return noFamily;
}

// The first sixteen bytes of a name as two numbers that order as the bytes do (a shorter name
// padded with zeros): they settle nearly every comparison of style names, whose families
// ("visibility_") share a prefix of up to eleven bytes.
using OrderPrefix = std::pair<std::uint64_t, std::uint64_t>;

OrderPrefix orderPrefix(std::string_view name)
{
    std::array<std::uint64_t, 2> words = {0, 0};
    if (!name.empty())
        std::memcpy(words.data(), name.data(), std::min<std::size_t>(name.size(), sizeof words));
    if constexpr (std::endian::native == std::endian::little)
        return {__builtin_bswap64(words[0]), __builtin_bswap64(words[1])};
    return {words[0], words[1]};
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

// One style value while rules are combined: a text, a number or a colour of four numbers;
// nothing while no rule has set it, or once an alpha has been folded into its colour. Each is
// written into the result at the end as the host writes a text, a number or a four-number
// vector.
struct StyleValue
{
    enum class Kind : unsigned char
    {
        Unset,
        Text,
        Number,
        Color,
        Removed,
    };
    static constexpr std::size_t noColorText = std::size_t(-1);

    Kind kind = Kind::Unset;
    std::string_view text;
    // The colour text behind `text`, by its place in the combination's list.
    std::size_t colorText = noColorText;
    double number = 0;
    std::array<double, 4> color = {};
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
    // Room for every name a style usually has, so that nothing grows on the way; the tables
    // are taken from `memory`.
    explicit Combination(std::pmr::memory_resource* memory)
        : m_names(64, memory)
        , m_values(memory)
        , m_colors(memory)
    {
        m_values.reserve(64);
        m_colors.reserve(16);
        // The names the shorthands set have their places from the start, so that a shorthand
        // sets them without looking them up.
        const auto& families = shorthandFamilies();
        for (std::size_t family = 0; family < families.size(); ++family)
        {
            m_familyStart[family] = m_values.size();
            for (const HashedName& target : families[family])
                valueOf(target);
        }
    }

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
        const std::size_t number = m_names.find(name);
        return number == detail::StyleNameIndex::npos || m_values[number].kind == StyleValue::Kind::Unset
                   ? nullptr
                   : &m_values[number];
    }

    // Every "alpha<suffix>" is multiplied into the alpha of "color<suffix>" (white when that is
    // missing or unreadable) and removed. Each suffix is folded on its own, so their order does
    // not matter.
    void foldAlphaIntoColor()
    {
        // Folding adds colour names, never alpha names: the names known now are all there is.
        const std::size_t known = m_names.size();
        for (std::size_t number = 0; number < known; ++number)
        {
            const std::string_view alphaName = m_names.name(number);
            if (m_values[number].kind == StyleValue::Kind::Unset || !StyleProperty::isAlphaPropertyName(alphaName))
                continue;
            const std::size_t colorNumber = colorNumberFor(number);
            Eigen::Vector4d color(1, 1, 1, 1);
            if (const StyleValue& current = m_values[colorNumber];
                current.kind != StyleValue::Kind::Unset && !readColor(current, color))
                color = Eigen::Vector4d(1, 1, 1, 1);
            double alpha = 1;
            readNumber(m_values[number], alpha);
            StyleValue& folded = m_values[colorNumber];
            folded.kind = StyleValue::Kind::Color;
            folded.color = {color[0], color[1], color[2], color[3] * alpha};
            m_values[number].kind = StyleValue::Kind::Removed;
        }
    }

    // Written in name order, as display parameters list them.
    CombinedStyle result()
    {
        std::pmr::vector<std::pair<OrderPrefix, std::size_t>> order(m_values.get_allocator());
        order.reserve(m_values.size());
        std::size_t bytes = 0;
        for (std::size_t number = 0; number < m_values.size(); ++number)
            if (m_values[number].kind != StyleValue::Kind::Unset && m_values[number].kind != StyleValue::Kind::Removed)
            {
                order.emplace_back(orderPrefix(m_names.name(number)), number);
                bytes += m_names.name(number).size() + m_values[number].text.size();
            }
        std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : m_names.name(a.second) < m_names.name(b.second);
        });

        CombinedStyle style;
        style.reserve(order.size(), bytes);
        for (const auto& entry : order)
        {
            const std::size_t number = entry.second;
            const StyleValue& value = m_values[number];
            const std::string_view name = m_names.name(number);
            switch (value.kind)
            {
            case StyleValue::Kind::Text:
                // A colour text is read as numbers here, once, for every name it was set under.
                if (value.colorText != StyleValue::noColorText)
                {
                    Eigen::Vector4d color = Eigen::Vector4d::Zero();
                    const bool readable = readColor(value, color);
                    style.appendColorText(name, value.text, readable, color);
                }
                else
                    style.appendText(name, value.text);
                break;
            case StyleValue::Kind::Number: style.appendNumber(name, value.number); break;
            case StyleValue::Kind::Color: style.appendColor(name, value.color); break;
            case StyleValue::Kind::Unset:
            case StyleValue::Kind::Removed: break;
            }
        }
        return style;
    }

    bool readFlag(const StyleValue& value, bool& out) const
    {
        if (value.kind == StyleValue::Kind::Number)
            return Properties::fromText(Properties::toText(value.number), out);
        return value.kind == StyleValue::Kind::Text && Properties::fromText(value.text, out);
    }

private:
    static bool readNumber(const StyleValue& value, double& out)
    {
        if (value.kind == StyleValue::Kind::Number)
            out = value.number;
        return value.kind == StyleValue::Kind::Number ||
               (value.kind == StyleValue::Kind::Text && Properties::fromText(value.text, out));
    }

    bool readColor(const StyleValue& value, Eigen::Vector4d& out)
    {
        if (value.kind == StyleValue::Kind::Color)
            out = Eigen::Vector4d(value.color.data());
        else if (value.kind == StyleValue::Kind::Text)
            return value.colorText != StyleValue::noColorText ? m_colors[value.colorText].read(out)
                                                             : Properties::fromText(value.text, out);
        return value.kind == StyleValue::Kind::Color;
    }

    // The number of the name, a new one (and its value) when it has none yet.
    std::size_t numberOf(const HashedName& name)
    {
        const std::size_t number = m_names.insert(name);
        if (number == m_values.size())
            m_values.emplace_back();
        return number;
    }
    StyleValue& valueOf(const HashedName& name) { return m_values[numberOf(name)]; }

    // The number of the colour an alpha name folds into ("alpha_surface": "color_surface").
    std::size_t colorNumberFor(std::size_t alphaNumber)
    {
        const std::size_t alphas = m_familyStart[1];
        if (alphaNumber >= alphas && alphaNumber - alphas < shorthandFamilies()[1].size())
            return m_familyStart[0] + shorthandColorPlaces()[alphaNumber - alphas];
        return numberOf(detail::StyleNameIndex::hashed(colorNameFor(m_names.name(alphaNumber).substr(5))));
    }

    void apply(const Properties& declarations, const std::string& name, std::string_view value)
    {
        if (isPercentage(value))
            return applyPercentage(name, value);
        const std::string_view trimmed = StyleText::trimmed(value);
        // Every name a shorthand sets is of its family: colours all, or none.
        const std::size_t color = StyleProperty::isColorValuedPropertyName(name)
                                      ? colorValue(trimmed, declarations, name)
                                      : StyleValue::noColorText;
        const std::string_view text = color != StyleValue::noColorText ? m_colors[color].text : trimmed;
        if (const std::size_t family = shorthandFamily(name); family != noFamily)
            for (std::size_t i = 0; i < shorthandFamilies()[family].size(); ++i)
                setText(m_values[m_familyStart[family] + i], text, color);
        else
            setText(valueOf(detail::StyleNameIndex::hashed(name)), text, color);
    }

    // A colour value as the display reads it: hexadecimal and named colours become four
    // numbers, three numbers get an opaque alpha; anything else stays as written.
    std::size_t colorValue(std::string_view value, const Properties& declarations, const std::string& name)
    {
        if (!value.empty() && value.front() == '#')
        {
            const std::optional<std::array<int, 4>> bytes = StyleText::hexColorBytes(value);
            if (!bytes)
                return addColorText(value);
            return addColorText(keep(
                fourNumbers((*bytes)[0] / 255.0, (*bytes)[1] / 255.0, (*bytes)[2] / 255.0, (*bytes)[3] / 255.0)));
        }
        // The rule's own declaration as written counts, read as numbers: three of them. A text
        // of another word count cannot be three numbers, and is not read.
        std::vector<double> numbers;
        if ((value.empty() || countWords(value) == 3) && declarations.param(name, numbers) && numbers.size() == 3)
            return addColorText(keep(std::string(value) + " 1.0"));
        if (isLowerCaseWord(value))
        {
            const auto& named = namedColorTexts();
            if (const auto it = named.find(std::string(value)); it != named.end())
                return addColorText(it->second.color);
        }
        return addColorText(value);
    }

    // Colour names are lower-case words: any other text needs no look-up.
    static bool isLowerCaseWord(std::string_view value)
    {
        return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }

    std::size_t addColorText(std::string_view text) { return addColorText(ColorText{text}); }
    std::size_t addColorText(const ColorText& color)
    {
        m_colors.push_back(color);
        return m_colors.size() - 1;
    }

    // A relative change of every number the name sets: "+50%" makes 4 into 6; an alpha without
    // a value counts as 1. Other values (colours, flags, texts, nothing) stay.
    void applyPercentage(const std::string& name, std::string_view value)
    {
        const std::optional<StyleText::LeadingNumber> number = StyleText::leadingNumber(value);
        if (!number)
        {
            if (!m_warned)
                Revududu::Log::logLazily(Revududu::Log::Error, "",
                                         [&] { return "Could not parse as percentage " + std::string(value); });
            m_warned = true;
            return;
        }
        const double factor = number->value / 100 + 1;
        if (const std::size_t family = shorthandFamily(name); family != noFamily)
        {
            const std::vector<HashedName>& targets = shorthandFamilies()[family];
            for (std::size_t i = 0; i < targets.size(); ++i)
                scale(m_familyStart[family] + i, targets[i], factor);
        }
        else
        {
            const HashedName target = detail::StyleNameIndex::hashed(name);
            scale(m_names.find(target), target, factor);
        }
    }

    // Scales the value of the name, whose number is `number` (npos when it has none yet).
    void scale(std::size_t number, const HashedName& name, double factor)
    {
        double current = 1.0;
        if (number != detail::StyleNameIndex::npos && readNumber(m_values[number], current))
            setNumber(m_values[number], factor * current);
        else if (StyleProperty::isAlphaPropertyName(name.text))
            setNumber(number != detail::StyleNameIndex::npos ? m_values[number] : valueOf(name), factor);
    }

    static void setText(StyleValue& set, std::string_view text, std::size_t color)
    {
        set.kind = StyleValue::Kind::Text;
        set.text = text;
        set.colorText = color;
    }

    static void setNumber(StyleValue& set, double number)
    {
        set.kind = StyleValue::Kind::Number;
        set.number = number;
    }

    // A list that allocates nothing until a text is kept, and never moves what it holds.
    std::string_view keep(std::string text) { return m_kept.emplace_front(std::move(text)); }

    // "color" and the suffix: the colour shorthand's own name when it is one of them.
    std::string_view colorNameFor(std::string_view suffix)
    {
        for (const std::string& name : *StyleProperty::shorthandNames("color"))
            if (std::string_view(name).substr(5) == suffix)
                return name;
        return keep("color" + std::string(suffix));
    }

    detail::StyleNameIndex m_names;
    // The number of the first name of each shorthand family; the others follow it.
    std::array<std::size_t, 3> m_familyStart = {};
    // The value of each name, by its number in m_names.
    std::pmr::vector<StyleValue> m_values;
    std::pmr::vector<ColorText> m_colors;
    std::forward_list<std::string> m_kept;
    bool m_warned = false;
};

// The declarations of the rules, in order, applied onto what the combination holds.
void combineImpl(std::span<const Properties* const> declarationSets, Combination& combination)
{
    combination.startPass();
    for (const Properties* declarations : declarationSets)
        combination.apply(*declarations);
}
}    // namespace

Properties StyleSheet::StyleRule::combine(const Rules& rules,
                                          std::optional<std::reference_wrapper<const Properties>> objectAttributes)
{
    return combineValues(rules, objectAttributes).toProperties();
}

CombinedStyle
StyleSheet::StyleRule::combineValues(const Rules& rules,
                                     std::optional<std::reference_wrapper<const Properties>> objectAttributes)
{
    // A style is combined for every object drawn: its working tables live on the stack.
    std::array<std::byte, 12 * 1024> buffer;
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    std::pmr::vector<const Properties*> declarations(&memory);
    declarations.reserve(rules.size());
    for (const StyleRule* rule : rules)
        declarations.push_back(&rule->declarations());
    Combination combination(&memory);
    combineImpl(declarations, combination);

    // The declarations of the override sheet's one rule (createObjectAttributesOverrideStyle),
    // without building a sheet for every object drawn; for most objects there are none.
    Properties overrides;
    bool allowOverride = false;
    const StyleValue* allow = combination.find("allow_object_attributes_override");
    if (objectAttributes && allow && combination.readFlag(*allow, allowOverride) && allowOverride)
        overrides = StyleProperty::objectAttributesOverride(objectAttributes->get());
    if (!overrides.empty())
    {
        const Properties* overrideSet = &overrides;
        combineImpl({&overrideSet, 1}, combination);
    }

    combination.foldAlphaIntoColor();
    return combination.result();
}
}    // namespace RivizedPlugin
