#pragma once

// The members of KeyValueStore<T>. Only the units that compile one store each
// (model/KeyValueStore<Kind>.cpp) include this file; everyone else includes
// model/KeyValueStore.h, whose extern declarations keep these bodies out of their units.

#include "model/KeyValueStore.h"
#include "model/KeyValueStoreEntry.tpp"
#include "model/KeyValueStoreLog.h"
#include "platform/core/Log.h"

#include <iterator>
#include <utility>

namespace Revududu
{
template <class T>
KeyValueStore<T>::KeyValueStore(const Eigen::Matrix4d* structureMatrix)
    : m_structureMatrix(structureMatrix)
{
}

// Entries die first (deleting their objects, announcing nothing), then the signals.
template <class T>
KeyValueStore<T>::~KeyValueStore() = default;

template <class T>
typename KeyValueStore<T>::Entry& KeyValueStore<T>::operator[](const std::string& key)
{
    auto [node, inserted] = m_entries.try_emplace(key, *this);
    if (inserted)
        node->second.m_key = &node->first;
    return node->second;
}

template <class T>
const typename KeyValueStore<T>::Entry& KeyValueStore<T>::operator[](const std::string& key) const
{
    auto node = m_entries.find(key);
    if (node != m_entries.end())
        return node->second;
    detail::logKeyValueStore(Log::Error, "Attempted to access missing element with key ", key);
    return missingEntry();
}

template <class T>
const typename KeyValueStore<T>::Entry& KeyValueStore<T>::missingEntry()
{
    static KeyValueStore nobody;
    static const Entry missing(nobody);
    return missing;
}

template <class T>
T KeyValueStore<T>::take(const std::string& key)
{
    auto node = m_entries.find(key);
    if (node == m_entries.end())
        return Traits::newValue();
    Entry& entry = node->second;
    entry.unlink();
    entry.m_valid = false;
    T value = std::move(entry.m_value);
    const std::string takenKey = node->first;
    m_entries.erase(node);
    if (Traits::holdsObject(value))
        entryRemoved.emitSignal(takenKey, Traits::argument(value));
    return value;
}

template <class T>
typename KeyValueStore<T>::Entry* KeyValueStore<T>::set(const std::string& key, T object)
    requires KeyValueStoreTraits<T>::isObjectStore
{
    // Some compilers instantiate a constrained member with the whole class even where its
    // constraint fails; the body then must still compile for value stores.
    if constexpr (KeyValueStoreTraits<T>::isObjectStore)
    {
        if (!object)
        {
            // What the key held dies with the returned temporary, after its removal was announced.
            take(key);
            return nullptr;
        }
        Entry& entry = (*this)[key];
        entry = std::move(object);
        return &entry;
    }
    else
        return nullptr;
}

template <class T>
typename KeyValueStore<T>::Entry& KeyValueStore<T>::putWithoutValue(const std::string& key, T refused,
                                                                     Properties attributes)
{
    take(key);
    Entry& entry = (*this)[key];
    // A slot of the removal may have given the key a value meanwhile: that value stays.
    if (entry.m_valid)
        return entry;
    entry.m_value = std::move(refused);
    entry.m_attributes = std::move(attributes);
    return entry;
}

template <class T>
void KeyValueStore<T>::clear()
{
    while (!m_entries.empty())
    {
        auto node = m_entries.begin();
        Entry& entry = node->second;
        entry.unlink();
        entry.m_valid = false;
        T value = std::move(entry.m_value);
        const std::string key = node->first;
        m_entries.erase(node);
        if (Traits::holdsObject(value))
            entryRemoved.emitSignal(key, Traits::argument(value));
    }
}

template <class T>
KeyValueStore<T> KeyValueStore<T>::clone(const CloneFunction& function) const
{
    return KeyValueStore(CloneTag{}, *this, function);
}

template <class T>
KeyValueStore<T>::KeyValueStore(CloneTag, const KeyValueStore& source, const CloneFunction& function)
    : m_structureMatrix(nullptr)
{
    if constexpr (!Traits::copyable)
    {
        if (!function)
        {
            detail::logKeyValueStore(Log::Error, "Call to clone() without arguments for non-copy-constructible "
                                                 "object, nothing was copied!");
            return;
        }
    }
    for (const auto& [key, entry] : source.m_entries)
    {
        T value = Traits::newValue();
        if (Traits::holdsObject(entry.m_value))
        {
            if constexpr (Traits::copyable)
                value = function ? function(Traits::cloneArgument(entry.m_value)) : Traits::copy(entry.m_value);
            else
                value = function(Traits::cloneArgument(entry.m_value));
        }
        // The cloning function is never given a missing object, and a missing one it returns
        // is not stored.
        if (!Traits::holdsObject(value))
        {
            detail::logKeyValueStore(Log::Warning, "Skipping null entry during clone: ", key);
            continue;
        }
        Entry& copy = insertValid(key, std::move(value), Properties(entry.m_attributes));
        // An entry that never held an accepted value does not become valid by being copied.
        copy.m_valid = entry.m_valid;
    }
}

template <class T>
KeyValueStore<T>& KeyValueStore<T>::operator=(KeyValueStore&& other)
{
    if (&other == this)
        return *this;
    clear();
    while (!other.m_entries.empty())
    {
        auto node = other.m_entries.begin();
        Entry& source = node->second;
        const std::string key = node->first;
        const bool valid = source.m_valid && Traits::holdsObject(source.m_value);
        source.m_valid = false;
        source.unlink();
        T value = std::move(source.m_value);
        Properties attributes = std::move(source.m_attributes);
        other.m_entries.erase(node);
        if (valid)
            other.entryRemoved.emitSignal(key, Traits::argument(value));
        else
            detail::logKeyValueStore(Log::Error, "Trying to copy invalid entry ", key, " to new KeyValueStore");
        adopt(key, std::move(value), std::move(attributes), valid);
    }
    synchronizeLocal();
    return *this;
}

template <class T>
typename KeyValueStore<T>::Entry& KeyValueStore<T>::insertValid(const std::string& key, T&& value,
                                                                 Properties&& attributes)
{
    // Keys arrive in ascending order, so each one goes at the end.
    auto node = m_entries.try_emplace(m_entries.end(), key, std::move(value), std::move(attributes), *this);
    node->second.m_key = &node->first;
    return node->second;
}

template <class T>
void KeyValueStore<T>::adopt(const std::string& key, T&& value, Properties&& attributes, bool valid)
{
    const std::size_t before = m_entries.size();
    if (!valid)
    {
        // Kept with its attributes, so that nothing is lost, but as what it was: an entry
        // without a value, announced to nobody.
        Entry& entry = (*this)[key];
        if (m_entries.size() == before)
            return;
        entry.m_value = std::move(value);
        entry.m_attributes = std::move(attributes);
        return;
    }
    auto node = m_entries.try_emplace(m_entries.end(), key, std::move(value), std::move(attributes), *this);
    if (m_entries.size() == before)
    {
        // A slot put the key here meanwhile; try_emplace left value and attributes alone.
        node->second.m_attributes = std::move(attributes);
        node->second.replace(std::move(value));
        return;
    }
    node->second.m_key = &node->first;
    entryAdded.emitSignal(key, node->second);
}

template <class T>
void KeyValueStore<T>::synchronizeLocal()
{
    for (auto& [key, entry] : m_entries)
        entry.applyLocalCopyRule();
}

template <class T>
void KeyValueStore<T>::synchronizeWorld()
{
    for (auto node = m_entries.begin(); node != m_entries.end();)
    {
        // The slots may add or remove entries, this one included: the next entry is looked up
        // afresh after each announcement.
        const std::string key = node->first;
        node->second.synchronizeWorld(key);
        node = m_entries.upper_bound(key);
    }
}
}    // namespace Revududu
