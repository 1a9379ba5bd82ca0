#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu
{
/// A list of texts (any bytes) kept in one block: their bytes one after another, and where each
/// ends. An item costs its bytes and four more, where a std::vector<std::string> costs 32 bytes
/// or more an item: a list of 30 million short items read from a file takes what the file gives
/// it, not a gigabyte. An empty list is a null pointer, so that the texts of a tree, which are
/// mostly no lists, pay nothing for it. Items are read as views of the block, valid until the
/// list changes.
class TextList
{
public:
    class const_iterator
    {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const TextList* list, std::size_t index)
            : m_list(list)
            , m_index(index)
        {
        }
        std::string_view operator*() const { return (*m_list)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const TextList* m_list = nullptr;
        std::size_t m_index = 0;
    };

    TextList() = default;
    TextList(std::initializer_list<std::string_view> items);
    explicit TextList(const std::vector<std::string>& items);
    TextList(const TextList& other);
    TextList& operator=(const TextList& other);
    TextList(TextList&&) noexcept = default;
    TextList& operator=(TextList&&) noexcept = default;
    ~TextList();

    bool empty() const { return size() == 0; }
    std::size_t size() const { return m_block ? m_block->ends.size() : 0; }
    std::string_view operator[](std::size_t index) const
    {
        const std::size_t start = index == 0 ? 0 : endOf(index - 1);
        return std::string_view(m_block->bytes).substr(start, endOf(index) - start);
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(std::string_view item);
    /// Room for `items` more items of `bytes` bytes together, so that a list read whole is
    /// allocated once, at its size.
    void reserve(std::size_t items, std::size_t bytes);
    std::vector<std::string> toStrings() const;

    /// The same items in the same order.
    bool operator==(const TextList& other) const;

private:
    struct Block
    {
        std::string bytes;
        /// Where each item ends in `bytes`, modulo 2^32.
        std::vector<std::uint32_t> ends;
        /// The items whose end passes a multiple of 2^32, in order, once per multiple passed:
        /// empty while the list holds less than 4 GiB of text.
        std::vector<std::size_t> wraps;

        bool operator==(const Block&) const = default;
    };

    std::size_t endOf(std::size_t index) const
    {
        return m_block->wraps.empty() ? m_block->ends[index] : wideEndOf(index);
    }
    std::size_t wideEndOf(std::size_t index) const;
    Block& block();

    std::unique_ptr<Block> m_block;
};
}    // namespace Revududu
