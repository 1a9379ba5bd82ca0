/*
 * Holds an object's style as a sorted list of typed entries over one shared string of names and
 * texts. The append methods fill it in name order, which find() relies on for its binary search,
 * and toProperties() turns the entries into display parameters. Formatting numbers and colours is
 * put off until then, or until a read that cannot use the stored value directly.
 */
#include "style/CombinedStyle.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace RivizedPlugin
{
namespace
{
// The texts of the colours written so far. A shorthand with an alpha sets one colour under
// several names, and formatting it is most of writing it. Colours are told apart by their bits:
// values that compare equal, such as 0 and -0, may be written differently.
class ColorTexts
{
public:
    // The reference holds only until the next call, which may grow the vector. Comparing bits also
    // lets a colour containing NaN find itself again.
    const std::string& of(const Eigen::Vector4d& color)
    {
        for (const auto& [known, text] : m_texts)
            if (std::memcmp(known.data(), color.data(), sizeof(double) * 4) == 0)
                return text;
        return m_texts.emplace_back(color, Revududu::Properties::toText(color)).second;
    }

private:
    std::vector<std::pair<Eigen::Vector4d, std::string>> m_texts;
};
}    // namespace

void CombinedStyle::appendText(std::string_view name, std::string_view text)
{
    // The entry stays valid across store(), which grows the bytes and not the entries.
    Entry& entry = append(name, Kind::Text);
    entry.textStart = store(text);
    entry.textSize = std::uint32_t(text.size());
}

void CombinedStyle::appendColorText(std::string_view name, std::string_view text, bool readable,
                                    const Eigen::Vector4d& color)
{
    appendText(name, text);
    Entry& entry = m_entries.back();
    // Known even when unreadable, so that a read as four numbers fails at once without parsing the
    // text again.
    entry.colorKnown = true;
    entry.colorReadable = readable;
    entry.color = color;
}

void CombinedStyle::appendNumber(std::string_view name, double number)
{
    append(name, Kind::Number).number = number;
}

void CombinedStyle::appendColor(std::string_view name, const std::array<double, 4>& color)
{
    Entry& entry = append(name, Kind::Color);
    entry.color = Eigen::Vector4d(color.data());
    // Only finite numbers come back from their text unchanged.
    entry.colorKnown = entry.color.allFinite();
    entry.colorReadable = entry.colorKnown;
}

void CombinedStyle::reserve(std::size_t names, std::size_t bytes)
{
    m_entries.reserve(names);
    m_bytes.reserve(bytes);
}

CombinedStyle::Entry& CombinedStyle::append(std::string_view name, Kind kind)
{
    Entry& entry = m_entries.emplace_back();
    entry.nameStart = store(name);
    entry.nameSize = std::uint32_t(name.size());
    entry.kind = kind;
    return entry;
}

std::uint32_t CombinedStyle::store(std::string_view text)
{
    // Places are 32-bit, so names and texts together must stay below 4 GiB. In an empty style,
    // name "ab" and text "xyz" put the next name at 5.
    const auto start = std::uint32_t(m_bytes.size());
    m_bytes.append(text);
    return start;
}

const CombinedStyle::Entry* CombinedStyle::find(std::string_view name) const
{
    const auto before = [this](const Entry& entry, std::string_view sought) { return nameOf(entry) < sought; };
    // Finds the first entry not below the name, which is either the match or proof that there is
    // none.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name, before);
    return it != m_entries.end() && nameOf(*it) == name ? &*it : nullptr;
}

std::string CombinedStyle::writtenText(const Entry& entry)
{
    // For numbers and colours only; a text entry would be written as its colour field.
    if (entry.kind == Kind::Number)
        return Revududu::Properties::toText(entry.number);
    return Revududu::Properties::toText(entry.color);
}

Revududu::Properties CombinedStyle::toProperties() const
{
    Revududu::Properties style;
    style.reserveParams(m_entries.size());
    ColorTexts colorTexts;
    for (const Entry& entry : m_entries)
    {
        const std::string_view name = nameOf(entry);
        using Value = Revududu::Properties::Value;
        // Texts are set as ready values, without any formatting.
        if (entry.kind == Kind::Text)
            style.setParamValue(name, Value{Value::Shape::Text, std::string(textOf(entry)), {}});
        else if (entry.kind == Kind::Color)
            style.setParam(name, colorTexts.of(entry.color));
        else
            style.setParam(name, writtenText(entry));
    }
    return style;
}
}    // namespace RivizedPlugin
