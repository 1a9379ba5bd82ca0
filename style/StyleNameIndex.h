#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace RivizedPlugin::detail
{
/// Numbers the distinct style property names of one combination 0, 1, 2, ... in the order they
/// are first seen, so that the combination keeps its values in a plain array. A combination
/// looks names up several dozen times per styled object; hashing into a flat table costs no
/// allocation per name, where a node-based map would allocate one. The names come from style
/// sheets, which may come from anyone: they are hashed with a key no sheet can know
/// (Revududu::KeyedHash), so that no choice of names makes a lookup probe more than a few slots.
///
/// The index holds views: the texts of the names must outlive it.
class StyleNameIndex
{
public:
    static constexpr std::size_t npos = std::size_t(-1);

    /// A name with its hash, for names looked up again and again.
    struct HashedName
    {
        std::string_view text;
        std::uint64_t hash = 0;
    };
    static HashedName hashed(std::string_view name) { return {name, hash(name)}; }

    /// Room for about `expectedNames` names before the table grows; the tables are taken from
    /// `memory`.
    explicit StyleNameIndex(std::size_t expectedNames = 64,
                            std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    /// The number of the name, or npos when it has none.
    std::size_t find(const HashedName& name) const;
    std::size_t find(std::string_view name) const { return find(hashed(name)); }
    /// The number of the name, the next free one when it has none yet.
    std::size_t insert(const HashedName& name);
    std::size_t insert(std::string_view name) { return insert(hashed(name)); }

    std::size_t size() const { return m_names.size(); }
    std::string_view name(std::size_t number) const { return m_names[number].text; }
    /// How many slots the lookups and additions have looked at so far: what they cost,
    /// whatever the machine.
    std::uint64_t probes() const { return m_probes; }

private:
    static std::uint64_t hash(std::string_view name);
    std::size_t firstSlot(std::uint64_t nameHash) const;
    /// The slot that holds the name, or the empty slot where it would go.
    std::size_t slotOf(const HashedName& name) const;
    void grow();

    std::pmr::vector<HashedName> m_names;
    /// Open addressing with linear probing; a slot holds the name's number plus one, 0 is free.
    std::pmr::vector<std::uint32_t> m_slots;
    mutable std::uint64_t m_probes = 0;
};
}    // namespace RivizedPlugin::detail
