/*
 * Moves owned elements between lists and lends them out as raw pointers, which stay usable while
 * the elements live.
 */
#include "platform/data/OwningDataList.h"

namespace Revududu
{
void OwningDataList::add(OwningDataList&& other)
{
    for (auto& element : other.m_elements)
        m_elements.push_back(std::move(element));
    other.m_elements.clear();
}

DataList OwningDataList::dataListView() const
{
    DataList view;
    for (const auto& element : m_elements)
        view.add(element.get());
    return view;
}

std::unique_ptr<Data> OwningDataList::extractFirst(DataKind kind)
{
    for (auto it = m_elements.begin(); it != m_elements.end(); ++it)
        if (*it && (kind == DataKind::Any || (*it)->kind() == kind))
        {
            std::unique_ptr<Data> element = std::move(*it);
            // Erasing shifts later elements down one position, unlike take(), which leaves an
            // empty slot and keeps indices valid.
            m_elements.erase(it);
            return element;
        }
    return nullptr;
}
}    // namespace Revududu
