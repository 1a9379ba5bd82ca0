#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>

namespace Revududu
{
class Properties;
}

/// What the parts of a property tree take in memory at most, counted as a read of outside input
/// builds them against its budget (PropertiesIO::ReadBudget), before they are built: each block
/// the part allocates as the allocator gives it out, with the room a growing list keeps spare and
/// the list it moves to as it grows, and the part's places in the indexes of its tree (its
/// sub-trees by name, its parameters when they come out of order). An upper bound, so that the
/// trees of an open never take more than its budget counted.
namespace Revududu::PropertiesMemory
{
/// A block asked for `bytes` as glibc's allocator gives it out: with 8 bytes of its own, in steps
/// of 16, and at least 32.
constexpr std::size_t block(std::size_t bytes)
{
    return std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16);
}

/// An element of `bytes` of a list that grows by doubling: the room kept spare (as much again)
/// and, while it grows, the list it leaves.
constexpr std::size_t element(std::size_t bytes)
{
    return 3 * bytes;
}

/// A text of that length, beyond what its string holds in place: none for a short one.
std::size_t text(std::size_t length);

/// A sub-tree, of a name of that length, with its place in its tree and in the tree's index.
std::size_t subTree(std::size_t nameLength);
/// A parameter, of a name of that length, with its place in the index of its tree; its value,
/// default and attributes are counted apart.
std::size_t parameter(std::size_t nameLength);
/// A parameter's or a tree's attribute.
std::size_t attribute(std::size_t nameLength, std::size_t valueLength);
/// A list of texts, from its first item on, and each of its items.
std::size_t list();
std::size_t listItem(std::size_t length);
/// A list of texts made at its size (TextList::reserve()): `items` items of `bytes` together.
std::size_t listAtSize(std::size_t items, std::size_t bytes);
/// A piece of `bytes` appended to a text of `length` (JSON kept as it is read): the room the text
/// keeps to grow and, while it grows, the block it leaves; and once the text outgrows its place,
/// what the allocator rounds its first blocks up to. Summed over the pieces, an upper bound of
/// what the text takes, before and after it lets go of the room it grew by.
std::size_t appended(std::size_t length, std::size_t bytes);
/// A parameter's default, besides its text or list.
std::size_t defaultValue();

/// Copies of the tree's parameters that `picked` picks by name, their values, defaults and
/// attributes with them (a copy makes its lists at their size).
std::size_t ofParameters(const Properties& tree, const std::function<bool(const std::string& name)>& picked);
/// The same copies added one by one to a tree of their own, whose list of parameters and index
/// grow as they come.
std::size_t ofParametersAdded(const Properties& tree, const std::function<bool(const std::string& name)>& picked);
/// A copy of the tree, sub-trees and all, but for the tree's own object.
std::size_t of(const Properties& tree);
}    // namespace Revududu::PropertiesMemory
