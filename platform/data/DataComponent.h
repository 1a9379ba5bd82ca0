#pragma once

#include "platform/core/Properties.h"
#include "platform/data/DataComponentBase.h"

#include <memory>
#include <typeinfo>

namespace Revududu
{
/// Base of a data component type T (T derives from DataComponent<T>): clone and assign go
/// through a property tree, so every registered parameter of T travels, and nothing else.
///
/// T supplies a default constructor and `bool operator==(const T&) const` comparing the values
/// that make two components equal. A component of another run-time type is never equal.
template <class T>
class DataComponent : public DataComponentBase
{
public:
    /// A new T configured with this component's configuration; the caller owns it.
    std::unique_ptr<T> cloneDerived() const
    {
        auto copy = std::make_unique<T>();
        Properties configuration;
        this->configuration(&configuration);
        copy->configure(&configuration);
        return copy;
    }

    std::unique_ptr<DataComponentBase> clone() const override { return cloneDerived(); }

    /// Takes over every registered parameter of `other` that this component also has; the
    /// parameters that change announce it. Always true.
    bool assign(const DataComponentBase& other) override
    {
        Properties configuration;
        other.configuration(&configuration);
        configure(&configuration);
        return true;
    }

    bool equals(const DataComponentBase& other) const override
    {
        const T* typed = typeid(other) == typeid(*this) ? dynamic_cast<const T*>(&other) : nullptr;
        return typed && static_cast<const T&>(*this) == *typed;
    }
};
}    // namespace Revududu
