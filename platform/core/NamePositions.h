#pragma once

#include "platform/core/KeyedHash.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Revududu
{
/// The positions of the items of a list, found by name at a cost that does not grow with the
/// list: a table of positions at most half full, where a lookup compares the name sought with
/// the names of a few items, one per probe. The list keeps the names; each call is given how to
/// read the name at a position (`nameAt`). Four to eight bytes an item, where a hash map of the
/// names would hold each name twice and a node for each.
class NamePositions
{
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    /// The position of the item of that name, or none; adds the names compared to `compared`.
    template <class NameAt>
    std::uint32_t find(std::string_view name, const NameAt& nameAt, std::uint64_t& compared) const
    {
        if (m_slots.empty())
            return none;
        for (std::size_t slot = firstSlot(name);; slot = nextSlot(slot))
        {
            const std::uint32_t held = m_slots[slot];
            if (held == empty)
                return none;
            ++compared;
            if (nameAt(held - 1) == name)
                return held - 1;
        }
    }

    /// Adds the last of the `count` items of the list, whose name no other item has.
    template <class NameAt>
    void addLast(std::size_t count, const NameAt& nameAt)
    {
        if (2 * count > m_slots.size())
            rebuild(count, nameAt);
        else
            place(nameAt(std::uint32_t(count - 1)), std::uint32_t(count - 1));
    }

    /// Indexes the first `count` items of the list afresh, after items moved in it.
    template <class NameAt>
    void rebuild(std::size_t count, const NameAt& nameAt)
    {
        std::size_t tableSize = 16;
        while (tableSize < 4 * count)
            tableSize *= 2;
        m_slots.assign(tableSize, empty);
        for (std::uint32_t position = 0; position < count; ++position)
            place(nameAt(position), position);
    }

private:
    /// A slot holds a position plus one; zero marks it free.
    static constexpr std::uint32_t empty = 0;

    std::size_t firstSlot(std::string_view name) const
    {
        return KeyedHash{}(name) & (m_slots.size() - 1);
    }
    std::size_t nextSlot(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }
    void place(std::string_view name, std::uint32_t position)
    {
        std::size_t slot = firstSlot(name);
        while (m_slots[slot] != empty)
            slot = nextSlot(slot);
        m_slots[slot] = position + 1;
    }

    std::vector<std::uint32_t> m_slots;
};
}    // namespace Revududu
