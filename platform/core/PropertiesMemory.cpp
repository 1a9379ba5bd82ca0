#include "platform/core/PropertiesMemory.h"

#include "platform/core/Properties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::PropertiesMemory
{
namespace
{
using Attribute = Properties::Attribute;
using Value = Properties::Value;

/// The bytes a std::string holds in place.
constexpr std::size_t keptInPlace = 15;

/// How the lists of a part were made: grown by doubling as a read adds to them, or at their size,
/// as a copy makes them.
enum class Made
{
    Read,
    Copied
};

constexpr std::size_t elementOf(std::size_t bytes, Made made)
{
    return made == Made::Read ? element(bytes) : bytes;
}

/// An entry of the index of a tree's sub-trees by name: for a name not indexed yet, its node
/// (the name, the list of the sub-trees of that name, the name's hash), the list's first block,
/// and the node's bucket, of a table that grows by doubling too; for a name indexed, its place in
/// the list of the name, which grows by doubling. The first takes more.
constexpr std::size_t subTreeIndexEntry =
    block(sizeof(void*) + sizeof(std::string) + sizeof(std::vector<Properties*>) + sizeof(std::size_t)) +
    block(sizeof(Properties*)) + element(sizeof(void*));
static_assert(subTreeIndexEntry > element(sizeof(Properties*)));

/// A parameter's entry in its tree's list: its name, value, default, type, attributes and place
/// in the order set.
constexpr std::size_t parameterEntry = sizeof(std::string) + sizeof(Value) + sizeof(std::unique_ptr<Value>) +
                                       2 * sizeof(std::uint32_t) + sizeof(std::vector<Attribute>) +
                                       sizeof(std::uint64_t);

/// The index of the parameters of a tree set out of order keeps a table at most half full that
/// grows fourfold: up to 8 slots a parameter, which a copy keeps, and 10 while it grows.
constexpr std::size_t parameterIndexSlots(Made made)
{
    return (made == Made::Read ? 10 : 8) * sizeof(std::uint32_t);
}

std::size_t subTreeMade(std::size_t nameLength, Made made)
{
    return block(sizeof(Properties)) + elementOf(sizeof(std::unique_ptr<Properties>), made) + subTreeIndexEntry +
           2 * text(nameLength);
}

std::size_t parameterMade(std::size_t nameLength, Made made)
{
    return elementOf(parameterEntry, made) + parameterIndexSlots(made) + text(nameLength);
}

std::size_t attributeMade(std::size_t nameLength, std::size_t valueLength, Made made)
{
    return elementOf(sizeof(Attribute), made) + text(nameLength) + text(valueLength);
}

std::size_t listItemMade(std::size_t length, Made made)
{
    return elementOf(sizeof(std::uint32_t), made) + elementOf(length, made);
}

std::size_t valueBytes(const Value& value, Made made)
{
    if (value.shape == Value::Shape::Text)
        return text(value.text.size());
    if (value.shape == Value::Shape::Empty || value.items.empty())
        return 0;
    std::size_t bytes = list();
    for (const std::string_view item : value.items)
        bytes += listItemMade(item.size(), made);
    return bytes;
}
}    // namespace

std::size_t text(std::size_t length)
{
    // A string that grows past its place is given twice that room at least.
    return length > keptInPlace ? block(std::max(length, 2 * keptInPlace) + 1) : 0;
}

std::size_t subTree(std::size_t nameLength)
{
    return subTreeMade(nameLength, Made::Read);
}

std::size_t parameter(std::size_t nameLength)
{
    return parameterMade(nameLength, Made::Read);
}

std::size_t attribute(std::size_t nameLength, std::size_t valueLength)
{
    return attributeMade(nameLength, valueLength, Made::Read);
}

std::size_t list()
{
    // The block of its bytes and where each item ends, and the first blocks of both.
    return block(sizeof(std::string) + 2 * sizeof(std::vector<std::size_t>)) + block(sizeof(std::uint32_t)) +
           block(2 * keptInPlace + 1);
}

std::size_t listItem(std::size_t length)
{
    return listItemMade(length, Made::Read);
}

std::size_t listAtSize(std::size_t items, std::size_t bytes)
{
    // list() holds what the allocator rounds both blocks up to.
    return list() + items * sizeof(std::uint32_t) + bytes;
}

std::size_t appended(std::size_t length, std::size_t bytes)
{
    const bool outgrows = length <= keptInPlace && length + bytes > keptInPlace;
    return element(bytes) + (outgrows ? 2 * block(2 * keptInPlace + 1) : 0);
}

std::size_t defaultValue()
{
    return block(sizeof(Value));
}

std::size_t ofParameters(const Properties& tree, const std::function<bool(const std::string& name)>& picked)
{
    // Where the layout of the entries is known, the one counted must hold it.
    static_assert(parameterEntry >= sizeof(Properties::NamedParam));
    std::size_t bytes = 0;
    for (const Properties::NamedParam& named : tree.m_params)
    {
        if (!picked(named.name))
            continue;
        const Properties::Param& param = named.param;
        bytes += parameterMade(named.name.size(), Made::Copied) + valueBytes(param.value, Made::Copied);
        if (param.defaultValue)
            bytes += defaultValue() + valueBytes(*param.defaultValue, Made::Copied);
        for (const Attribute& a : param.attributes)
            bytes += attributeMade(a.name.size(), a.value.size(), Made::Copied);
    }
    return bytes;
}

std::size_t ofParametersAdded(const Properties& tree, const std::function<bool(const std::string& name)>& picked)
{
    std::size_t grown = 0;
    const std::size_t copies = ofParameters(tree, [&](const std::string& name) {
        if (!picked(name))
            return false;
        grown += parameterMade(name.size(), Made::Read) - parameterMade(name.size(), Made::Copied);
        return true;
    });
    return copies + grown;
}

std::size_t of(const Properties& tree)
{
    std::size_t bytes = 0;
    for (const Attribute& a : tree.attributes())
        bytes += attributeMade(a.name.size(), a.value.size(), Made::Copied);
    bytes += ofParameters(tree, [](const std::string&) { return true; });
    for (const Properties* subTreeOfIt : tree.subPropertiesList())
        bytes += subTreeMade(subTreeOfIt->name().size(), Made::Copied) + of(*subTreeOfIt);
    return bytes;
}
}    // namespace Revududu::PropertiesMemory
