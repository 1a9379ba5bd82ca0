/*
 * Keeps shared elements in a map by name; since set() erases on null, a null from get() always
 * means the name is absent.
 */
#include "platform/ml/DataItem.h"

namespace Revududu::ML
{
void DataItem::set(const std::string& name, std::shared_ptr<DataElement> element)
{
    if (element)
        m_elements[name] = std::move(element);
    else
        m_elements.erase(name);
}

DataElement* DataItem::get(const std::string& name) const
{
    const auto found = m_elements.find(name);
    return found == m_elements.end() ? nullptr : found->second.get();
}
}    // namespace Revududu::ML
