#pragma once

#include "platform/core/Properties.h"

#include <Eigen/Core>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace RivizedPlugin
{
/// The combined style of one object as the combination leaves it: each name it set, in byte
/// order, with its value as a text, a number or a colour of four numbers (red, green, blue,
/// alpha in [0, 1]).
///
/// toProperties() writes the style as display parameters; a typed read gives what the same read
/// gives on those parameters, byte for byte, but takes numbers and colours as they are instead
/// of formatting them as text and parsing them back. Owns its names and texts.
class CombinedStyle
{
public:
    /// Names come in ascending byte order, each once.
    void appendText(std::string_view name, std::string_view text);
    /// A colour text already read as four numbers (`readable` false when it is none).
    void appendColorText(std::string_view name, std::string_view text, bool readable, const Eigen::Vector4d& color);
    void appendNumber(std::string_view name, double number);
    void appendColor(std::string_view name, const std::array<double, 4>& color);
    /// Room for that many names and bytes of names and texts.
    void reserve(std::size_t names, std::size_t bytes);

    /// The value of the name read as T, as Properties::param() reads it from toProperties();
    /// false, `out` untouched, when the name is absent or unreadable as T.
    template <class T>
    bool read(std::string_view name, T& out) const;

    bool contains(std::string_view name) const { return find(name) != nullptr; }
    std::size_t size() const { return m_entries.size(); }

    /// Texts as they are, numbers as Properties writes a number, colours as it writes a vector
    /// of four, in name order.
    Revududu::Properties toProperties() const;

private:
    enum class Kind : unsigned char
    {
        Text,
        Number,
        Color,
    };

    struct Entry
    {
        std::uint32_t nameStart = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t textStart = 0;
        std::uint32_t textSize = 0;
        Kind kind = Kind::Text;
        // Whether `color` holds what reading the value as four numbers gives, and whether that
        // read succeeds.
        bool colorKnown = false;
        bool colorReadable = false;
        double number = 0;
        Eigen::Vector4d color = Eigen::Vector4d::Zero();
    };

    Entry& append(std::string_view name, Kind kind);
    std::uint32_t store(std::string_view text);
    const Entry* find(std::string_view name) const;
    std::string_view nameOf(const Entry& entry) const { return {m_bytes.data() + entry.nameStart, entry.nameSize}; }
    std::string_view textOf(const Entry& entry) const { return {m_bytes.data() + entry.textStart, entry.textSize}; }
    /// The text toProperties() writes for a number or a colour.
    static std::string writtenText(const Entry& entry);

    std::vector<Entry> m_entries;
    // The names and texts, one after another; entries refer to them by place, so that a moved
    // style stays valid.
    std::string m_bytes;
};

template <class T>
bool CombinedStyle::read(std::string_view name, T& out) const
{
    const Entry* entry = find(name);
    if (!entry)
        return false;
    // Non-finite numbers take the round trip through text, which is what settles them.
    if constexpr (std::is_same_v<T, double>)
        if (entry->kind == Kind::Number && std::isfinite(entry->number))
        {
            out = entry->number;
            return true;
        }
    if constexpr (std::is_same_v<T, Eigen::Vector4d>)
        if (entry->colorKnown)
        {
            if (entry->colorReadable)
                out = entry->color;
            return entry->colorReadable;
        }
    if (entry->kind == Kind::Text)
        return Revududu::Properties::fromText(textOf(*entry), out);
    return Revududu::Properties::fromText(writtenText(*entry), out);
}
}    // namespace RivizedPlugin
