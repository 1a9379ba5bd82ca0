#pragma once

#include "platform/core/Container.h"
#include "platform/data/DataList.h"

#include <memory>
#include <vector>

namespace Revududu
{
/// An ordered list of data elements it owns; what algorithms hand back to the host.
class OwningDataList
{
public:
    OwningDataList() = default;
    OwningDataList(OwningDataList&&) noexcept = default;
    OwningDataList& operator=(OwningDataList&&) noexcept = default;

    /// The list of the one element, or an empty list for null: what an algorithm with a single
    /// result hands over.
    static OwningDataList of(std::unique_ptr<Data> element)
    {
        OwningDataList list;
        if (element)
            list.add(std::move(element));
        return list;
    }

    void add(std::unique_ptr<Data> element) { m_elements.push_back(std::move(element)); }
    void add(OwningDataList&& other);

    std::size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    /// The element at that position; null for an empty slot and for a position past the end,
    /// so that an index read from a file can be used as it is.
    Data* operator[](std::size_t i) const { return i < m_elements.size() ? m_elements[i].get() : nullptr; }
    /// Takes one element out, leaving an empty slot so that indices stay valid; null for an
    /// empty slot (one taken before, say) and for a position past the end.
    std::unique_ptr<Data> take(std::size_t i) { return i < m_elements.size() ? std::move(m_elements[i]) : nullptr; }
    std::vector<std::unique_ptr<Data>>& elements() { return m_elements; }

    /// A non-owning view of the elements.
    DataList dataListView() const;

    /// Moves out the elements of type T (or derived) and of that kind (Any: every kind), in
    /// order; the others stay, in order.
    template <class T>
    std::vector<std::unique_ptr<T>> extractAll(DataKind kind = DataKind::Any)
    {
        auto matches = [kind](const std::unique_ptr<Data>& element) {
            return element && (kind == DataKind::Any || element->kind() == kind) &&
                   dynamic_cast<T*>(element.get()) != nullptr;
        };
        return Container::transformed(Container::extractIf(m_elements, matches), [](std::unique_ptr<Data>&& element) {
            return std::unique_ptr<T>(dynamic_cast<T*>(element.release()));
        });
    }

    /// Moves out the first element of that kind, or returns null.
    std::unique_ptr<Data> extractFirst(DataKind kind = DataKind::Any);

private:
    std::vector<std::unique_ptr<Data>> m_elements;
};
}    // namespace Revududu
