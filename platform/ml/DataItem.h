#pragma once

#include "platform/ml/DataElement.h"

#include <map>
#include <memory>
#include <string>

namespace Revududu::ML
{
/// What goes into and comes out of a model: elements by name ("Input", "keypoints",
/// "Prediction", ...). Elements are shared, so copies of an item refer to the same elements.
class DataItem
{
public:
    /// Stores an element under a name, replacing an earlier one; a null element removes it.
    void set(const std::string& name, std::shared_ptr<DataElement> element);
    /// The element of that name, or null.
    DataElement* get(const std::string& name) const;
    bool has(const std::string& name) const { return m_elements.count(name) != 0; }
    std::size_t size() const { return m_elements.size(); }
    /// The elements in byte order of their names.
    const std::map<std::string, std::shared_ptr<DataElement>>& elements() const { return m_elements; }

private:
    std::map<std::string, std::shared_ptr<DataElement>> m_elements;
};
}    // namespace Revududu::ML
