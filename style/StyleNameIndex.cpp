#include "style/StyleNameIndex.h"

#include "platform/core/KeyedHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace RivizedPlugin::detail
{
StyleNameIndex::StyleNameIndex(std::size_t expectedNames, std::pmr::memory_resource* memory)
    : m_names(memory)
    // At most half the slots are taken, so that probes stay short.
    , m_slots(std::bit_ceil(2 * std::max<std::size_t>(expectedNames, 4)), 0, memory)
{
    m_names.reserve(expectedNames);
}

std::uint64_t StyleNameIndex::hash(std::string_view name)
{
    return Revududu::KeyedHash{}(name);
}

namespace
{
// Texts of equal length, compared eight bytes at a time in place: style names are a few words
// long, where a call to memcmp costs more than the comparison.
bool sameText(const char* a, const char* b, std::size_t size)
{
    std::uint64_t wordA = 0;
    std::uint64_t wordB = 0;
    if (size < 8)
    {
        for (std::size_t i = 0; i < size; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    for (std::size_t start = 0; start + 8 <= size; start += 8)
    {
        std::memcpy(&wordA, a + start, 8);
        std::memcpy(&wordB, b + start, 8);
        if (wordA != wordB)
            return false;
    }
    // The last word overlaps the one before it.
    std::memcpy(&wordA, a + size - 8, 8);
    std::memcpy(&wordB, b + size - 8, 8);
    return wordA == wordB;
}

// Most names come from the same few strings (a shorthand's list, a rule's declarations), so
// the same address settles most comparisons without reading the text.
bool sameName(const StyleNameIndex::HashedName& known, const StyleNameIndex::HashedName& name)
{
    return known.hash == name.hash && known.text.size() == name.text.size() &&
           (known.text.data() == name.text.data() || sameText(known.text.data(), name.text.data(), name.text.size()));
}
}    // namespace

std::size_t StyleNameIndex::firstSlot(std::uint64_t nameHash) const
{
    return nameHash & (m_slots.size() - 1);
}

std::size_t StyleNameIndex::slotOf(const HashedName& name) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = firstSlot(name.hash);; slot = (slot + 1) & mask)
    {
        ++m_probes;
        const std::uint32_t taken = m_slots[slot];
        if (taken == 0 || sameName(m_names[taken - 1], name))
            return slot;
    }
}

std::size_t StyleNameIndex::find(const HashedName& name) const
{
    const std::uint32_t taken = m_slots[slotOf(name)];
    return taken == 0 ? npos : taken - 1;
}

std::size_t StyleNameIndex::insert(const HashedName& name)
{
    std::size_t slot = slotOf(name);
    if (m_slots[slot] != 0)
        return m_slots[slot] - 1;
    if (2 * (m_names.size() + 1) > m_slots.size())
    {
        grow();
        slot = slotOf(name);
    }
    m_names.push_back(name);
    m_slots[slot] = std::uint32_t(m_names.size());
    return m_names.size() - 1;
}

void StyleNameIndex::grow()
{
    m_slots.assign(2 * m_slots.size(), 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t number = 0; number < m_names.size(); ++number)
    {
        std::size_t slot = firstSlot(m_names[number].hash);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = std::uint32_t(number + 1);
    }
}
}    // namespace RivizedPlugin::detail
