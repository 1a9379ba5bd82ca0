#pragma once

#include "model/KeyValueStore.h"

#include <memory>
#include <string>

namespace Revududu
{
/// The entry's value when the store holds a valid one under the key, else null.
template <class T>
const T* storedValue(const KeyValueStore<T>& store, const std::string& key)
{
    if (!store.has(key))
        return nullptr;
    const auto& entry = store[key];
    return entry.valid() ? &entry.value() : nullptr;
}

/// The object under the key when the store holds a valid one, else null. The store keeps
/// owning it; only the entry is const, so a caller that may change the store may edit it.
template <class T>
T* storedObject(const KeyValueStore<std::unique_ptr<T>>& store, const std::string& key)
{
    const std::unique_ptr<T>* object = storedValue(store, key);
    return object ? object->get() : nullptr;
}
}    // namespace Revududu
