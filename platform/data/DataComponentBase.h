#pragma once

#include "platform/core/Configurable.h"

#include <memory>
#include <string>

namespace Revududu
{
class Data;

/// A piece of data attached to a data element (display options, label settings, ...).
class DataComponentBase : public Configurable
{
public:
    virtual std::string id() const = 0;
    virtual std::unique_ptr<DataComponentBase> clone() const = 0;
    /// Takes over the other component's configuration; true on success.
    virtual bool assign(const DataComponentBase& other) = 0;
    virtual bool equals(const DataComponentBase& other) const = 0;
};

/// Implemented by components that need to know the data element they belong to.
class DataComponentWithParentInterface
{
public:
    virtual ~DataComponentWithParentInterface() = default;
    virtual void setParent(Data* parent) = 0;
};
}    // namespace Revududu
