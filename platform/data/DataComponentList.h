#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/data/DataComponentBase.h"

#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Revududu
{
class Data;
class Properties;

/// The data components of one data element, in the order they were added, at most one of each
/// exact type.
class DataComponentList
{
public:
    explicit DataComponentList(Data* parent = nullptr)
        : m_parent(parent)
    {
    }
    DataComponentList(const DataComponentList&) = delete;
    DataComponentList& operator=(const DataComponentList&) = delete;
    ~DataComponentList();

    Data* parent() const { return m_parent; }
    std::size_t size() const { return m_components.size(); }
    DataComponentBase* at(std::size_t i) const { return m_components[i].get(); }
    auto begin() const { return m_components.begin(); }
    auto end() const { return m_components.end(); }

    /// The component of exactly type T (not of a derived type), created and added when missing.
    template <class T>
    T& getOrCreate()
    {
        for (const auto& c : m_components)
            if (const auto& component = *c; typeid(component) == typeid(T))
                return static_cast<T&>(*c);
        return *add(std::make_unique<T>());
    }

    /// The component of exactly type T, or null.
    template <class T>
    T* get() const
    {
        for (const auto& c : m_components)
            if (const auto& component = *c; typeid(component) == typeid(T))
                return static_cast<T*>(c.get());
        return nullptr;
    }

    /// Adds a component or, when one of the same exact type exists, merges it into that one
    /// (which keeps its place) and leaves the argument with the caller. Returns the component
    /// in the list, or null for a null argument.
    template <class T>
    T* add(std::unique_ptr<T> component)
    {
        if (!component)
            return nullptr;
        if (DataComponentBase* existing = findMatch(*component))
        {
            existing->assign(*component);
            // A scripted component is matched by id, so the one in the list need not be a T.
            return dynamic_cast<T*>(existing);
        }
        T* added = component.get();
        append(std::move(component));
        return added;
    }

    /// Replaces the content by clones of the other list's components.
    void assign(const DataComponentList& other);
    /// Writes each component as a sub-tree named by its id; the entries of an
    /// UnrestoredDataComponents are written back as the sub-trees they were read from.
    void configuration(Properties* properties) const;
    /// Configures the components of the tree's sub-trees: an existing component of that id, or
    /// one created through DataComponentFactory. A sub-tree whose id nobody can create is kept
    /// as an entry of the list's UnrestoredDataComponents (added when missing), so that it is
    /// written back unchanged; so are the tree's own parameters and attributes.
    void configure(const Properties* properties);

    /// After a component was added.
    Signal signalChanged;

private:
    DataComponentBase* findMatch(const DataComponentBase& component) const;
    void append(std::unique_ptr<DataComponentBase> component);

    Data* m_parent;
    std::vector<std::unique_ptr<DataComponentBase>> m_components;
};
}    // namespace Revududu
