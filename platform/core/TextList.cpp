/*
 * Builds, copies and compares a list whose texts share one byte string, with 32-bit end offsets
 * beside it. The block is made on the first push or non-zero reserve. Ends beyond 4 GiB are
 * restored from the recorded wraps.
 */
#include "platform/core/TextList.h"

#include <algorithm>

namespace Revududu
{
TextList::TextList(std::initializer_list<std::string_view> items)
{
    for (const std::string_view item : items)
        push_back(item);
}

TextList::TextList(const std::vector<std::string>& items)
{
    std::size_t bytes = 0;
    for (const std::string& item : items)
        bytes += item.size();
    reserve(items.size(), bytes);
    for (const std::string& item : items)
        push_back(item);
}

TextList::TextList(const TextList& other)
    : m_block(other.m_block ? std::make_unique<Block>(*other.m_block) : nullptr)
{
}

TextList& TextList::operator=(const TextList& other)
{
    if (this != &other)
        m_block = other.m_block ? std::make_unique<Block>(*other.m_block) : nullptr;
    return *this;
}

TextList::~TextList() = default;

TextList::Block& TextList::block()
{
    if (!m_block)
        m_block = std::make_unique<Block>();
    return *m_block;
}

void TextList::push_back(std::string_view item)
{
    Block& list = block();
    const std::uint64_t before = list.bytes.size();
    list.bytes.append(item);
    const std::uint64_t after = list.bytes.size();
    list.ends.push_back(std::uint32_t(after));
    // An item of 30 bytes added at 2^32 - 10 ends at 2^32 + 20: `ends` stores 20 and the item's
    // index goes into `wraps` once. The index is right only after the push to `ends`.
    for (std::uint64_t passed = (after >> 32) - (before >> 32); passed > 0; --passed)
        list.wraps.push_back(list.ends.size() - 1);
}

void TextList::reserve(std::size_t items, std::size_t bytes)
{
    // Returning early keeps the block null when the list is built from an empty vector.
    if (items == 0 && bytes == 0)
        return;
    Block& list = block();
    list.ends.reserve(list.ends.size() + items);
    list.bytes.reserve(list.bytes.size() + bytes);
}

std::vector<std::string> TextList::toStrings() const
{
    std::vector<std::string> items;
    items.reserve(size());
    for (const std::string_view item : *this)
        items.emplace_back(item);
    return items;
}

bool TextList::operator==(const TextList& other) const
{
    // An empty list may have a null block or, after reserve, one without items; both are equal.
    // Past this test both blocks exist.
    if (empty() || other.empty())
        return empty() == other.empty();
    return *m_block == *other.m_block;
}

std::size_t TextList::wideEndOf(std::size_t index) const
{
    const std::vector<std::size_t>& wraps = m_block->wraps;
    // upper_bound also counts entries equal to `index`, so an item that itself passes a multiple
    // is included: one wrap and a stored 20 give 2^32 + 20.
    const auto passed = std::size_t(std::upper_bound(wraps.begin(), wraps.end(), index) - wraps.begin());
    return (std::uint64_t(passed) << 32) | m_block->ends[index];
}
}    // namespace Revududu
