#pragma once

#include "platform/core/Log.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RivizedPlugin
{
/// Named items of one type, owned by the registry: the prototypes from which structures are
/// created by their serialization identifier. Names compare byte for byte; the first item
/// registered under a name stays. Readers get plain pointers, valid until the item is
/// unregistered or the registry goes.
template <class T>
class Registry
{
public:
    /// Stores the item under the name; false (and the item not taken) when the name is taken.
    bool registerItem(const std::string& name, std::unique_ptr<T> item)
    {
        if (m_items.contains(name))
        {
            Revududu::Log::error(category, "Item '" + name + "' already registered");
            return false;
        }
        m_items.emplace(name, std::shared_ptr<T>(std::move(item)));
        return true;
    }

    bool hasItem(const std::string& name) const { return m_items.contains(name); }

    void unregisterItem(const std::string& name)
    {
        if (m_items.erase(name) == 0)
            Revududu::Log::log(Revududu::Log::Debug, category, "Item '" + name + "' not registered");
    }

    void unregisterAllItems() { m_items.clear(); }

    /// The item, or null with an error message.
    const T* getItem(const std::string& name) const
    {
        auto it = m_items.find(name);
        if (it == m_items.end())
        {
            Revududu::Log::error(category, name + " is not a registered item.");
            return nullptr;
        }
        return it->second.get();
    }
    T* getItem(const std::string& name) { return const_cast<T*>(std::as_const(*this).getItem(name)); }

    std::unordered_map<std::string, const T*> getAllItems() const
    {
        std::unordered_map<std::string, const T*> items;
        for (const auto& [name, item] : m_items)
            items.emplace(name, item.get());
        return items;
    }
    std::unordered_map<std::string, T*> getAllItems()
    {
        std::unordered_map<std::string, T*> items;
        for (const auto& [name, item] : m_items)
            items.emplace(name, item.get());
        return items;
    }

    /// The names, in no particular order.
    std::vector<std::string> availableItems() const
    {
        std::vector<std::string> names;
        for (const auto& entry : m_items)
            names.push_back(entry.first);
        return names;
    }

private:
    static constexpr const char* category = "RivizedPlugin.Registry";

    std::unordered_map<std::string, std::shared_ptr<T>> m_items;
};
}    // namespace RivizedPlugin
