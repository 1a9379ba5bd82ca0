#pragma once

#include "platform/data/Data.h"

#include <vector>

namespace Revududu
{
/// An ordered list of data elements owned elsewhere.
class DataList
{
public:
    DataList() = default;
    DataList(std::initializer_list<Data*> elements)
        : m_elements(elements)
    {
    }
    explicit DataList(std::vector<Data*> elements)
        : m_elements(std::move(elements))
    {
    }

    void add(Data* element) { m_elements.push_back(element); }
    void add(const DataList& other) { m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end()); }

    std::size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    Data* operator[](std::size_t i) const { return m_elements[i]; }
    std::vector<Data*>::const_iterator begin() const { return m_elements.begin(); }
    std::vector<Data*>::const_iterator end() const { return m_elements.end(); }
    const std::vector<Data*>& elements() const { return m_elements; }

    /// The elements of type T (or derived from it), in list order; kind Any takes every
    /// non-null element, another kind only elements of that kind.
    template <class T>
    std::vector<T*> getAll(DataKind kind = DataKind::Any) const
    {
        std::vector<T*> result;
        for (Data* element : m_elements)
        {
            if (!element || (kind != DataKind::Any && element->kind() != kind))
                continue;
            if (T* typed = dynamic_cast<T*>(element))
                result.push_back(typed);
        }
        return result;
    }

    /// The first element of that kind (Any: the first non-null element), or null.
    Data* getFirst(DataKind kind = DataKind::Any) const;

private:
    std::vector<Data*> m_elements;
};
}    // namespace Revududu
