#pragma once

#include "platform/data/CompoundData.h"
#include "platform/data/Data.h"

#include <memory>
#include <vector>

namespace Revududu
{
/// A node of the data model's tree that holds other elements: it owns them, in the order they
/// were added, and destroys them (last first) with itself.
class DataGroup : public Data, public CompoundData
{
public:
    explicit DataGroup(std::string name = "");
    DataGroup(const DataGroup&) = delete;
    ~DataGroup() override;

    DataKind kind() const override { return DataKind::Any; }
    DataList children() const override;

    /// Takes the element over and puts it at that position (clamped to the end); null is ignored.
    Data* insert(std::size_t index, std::unique_ptr<Data> data);
    Data* add(std::unique_ptr<Data> data) { return insert(m_children.size(), std::move(data)); }
    /// Hands a child back; null when it is not one.
    std::unique_ptr<Data> take(const Data* data);
    /// The position of a child, or -1.
    int indexOf(const Data* data) const;

private:
    std::vector<std::unique_ptr<Data>> m_children;
};
}    // namespace Revududu
