#pragma once

namespace Revududu::ML
{
/// One named element of a machine-learning data item: an image set, a set of keypoints, ...
/// Concrete elements are told apart by dynamic_cast.
class DataElement
{
public:
    virtual ~DataElement() = default;

protected:
    DataElement() = default;
    DataElement(const DataElement&) = default;
    DataElement& operator=(const DataElement&) = default;
};
}    // namespace Revududu::ML
