#pragma once

// The members of KeyValueStore<T>::Entry. Included only by model/KeyValueStore.tpp, which the
// units that compile the stores include.

#include "model/KeyValueStore.h"
#include "model/KeyValueStoreLog.h"
#include "platform/core/Log.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SignalConnection.h"

#include <utility>

namespace Revududu
{
template <class T>
KeyValueStore<T>::Entry::Entry(KeyValueStore& store)
    : m_value(Traits::newValue())
    , m_store(&store)
    , m_local(Traits::newLocal())
{
}

template <class T>
KeyValueStore<T>::Entry::Entry(T value, Properties attributes, KeyValueStore& store)
    : m_value(std::move(value))
    , m_attributes(std::move(attributes))
    , m_store(&store)
    , m_local(Traits::newLocal())
    , m_valid(true)
{
    Traits::toLocal(m_value, m_store->m_structureMatrix, m_local);
    link();
}

// Announces nothing; the receiver base ends the link to the object.
template <class T>
KeyValueStore<T>::Entry::~Entry() = default;

template <class T>
bool KeyValueStore<T>::Entry::operator=(T value)
{
    if (!Traits::isValid(value))
    {
        detail::logKeyValueStore(Log::Error, "Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!");
        return false;
    }
    // The previous value (an object, say) dies with the returned temporary, after the slots
    // have seen it.
    replace(std::move(value));
    return true;
}

template <class T>
T KeyValueStore<T>::Entry::replace(T value)
{
    if (!Traits::isValid(value))
    {
        detail::logKeyValueStore(Log::Error, "Attempting to insert invalid entry (nullptr/NaN) into KeyValueStore");
        return value;
    }
    std::swap(m_value, value);
    T& previous = value;
    applyLocalCopyRule();
    if constexpr (Traits::linksTransformation)
    {
        unlink();
        link();
    }
    // An entry whose object a modification removed was never announced with a missing object;
    // it comes back as an addition.
    const bool wasAnnounced = m_valid && Traits::holdsObject(previous);
    m_valid = true;
    if (!m_key)
    {
        detail::logKeyValueStore(Log::Error, "Entry that was not part of map tried to emit signal");
        return value;
    }
    // A slot may remove this entry and with it the key it lives under.
    const std::string key = *m_key;
    if (wasAnnounced)
        m_store->entryModified.emitSignal(key, Traits::argument(previous), *this);
    else
        m_store->entryAdded.emitSignal(key, *this);
    return value;
}

template <class T>
void KeyValueStore<T>::Entry::modify(const std::function<void()>& change, bool resynchronise)
{
    if (!Traits::isValid(m_value))
    {
        detail::logKeyValueStore(Log::Error, "Attempting to modify invalid entry");
        return;
    }
    change();
    if (!Traits::isValid(m_value))
        detail::logKeyValueStore(Log::Error, "Modification of entry resulted in invalid value");
    if constexpr (Traits::linksTransformation)
        followHeldObject();
    else if (resynchronise)
        applyLocalCopyRule();
    if (!m_key || !Traits::holdsObject(m_value))
        return;
    const std::string key = *m_key;
    m_store->entryModified.emitSignal(key, Traits::argument(m_value), *this);
}

template <class T>
void KeyValueStore<T>::Entry::modify(const std::function<void(Properties&)>& change)
{
    modify([this, &change] { change(m_attributes); }, false);
}

template <class T>
const Properties& KeyValueStore<T>::Entry::attributes() const
{
    if (!Traits::isValid(m_value))
        detail::logKeyValueStore(Log::Error, "Invalid entry (nullptr/NaN) present in KeyValueStore");
    return m_attributes;
}

template <class T>
void KeyValueStore<T>::Entry::synchronizeWorld(const std::string& key)
{
    const bool follows = synchronizes();
    if constexpr (Traits::linksTransformation)
    {
        if (!follows || !m_value)
            return;
        // The new matrix to world is made from the local copy: the entry's own link must not
        // recompute the local copy from it (which would only add rounding). The guard holds the
        // link itself, since other receivers of the object's signal may remove this entry.
        const std::shared_ptr<SignalConnection> link = m_link;
        const bool wasBlocked = link && link->blocked;
        if (link)
            link->blocked = true;
        Utils::ScopeGuard restore([link, wasBlocked] {
            if (link)
                link->blocked = wasBlocked;
        });
        Traits::toWorld(m_local, m_store->m_structureMatrix, m_value);
    }
    else
    {
        if (follows)
            Traits::toWorld(m_local, m_store->m_structureMatrix, m_value);
        if (Traits::holdsObject(m_value))
            m_store->entryModified.emitSignal(key, Traits::argument(m_value), *this);
    }
}

template <class T>
bool KeyValueStore<T>::Entry::synchronizes() const
{
    bool synchronization = true;
    return !m_attributes.param("synchronization", synchronization) || synchronization;
}

template <class T>
void KeyValueStore<T>::Entry::applyLocalCopyRule()
{
    if (synchronizes())
        Traits::toLocal(m_value, m_store->m_structureMatrix, m_local);
}

template <class T>
void KeyValueStore<T>::Entry::link()
{
    if constexpr (Traits::linksTransformation)
    {
        if (m_value)
            m_link = m_value->signalTransformationChanged.connect(static_cast<const SignalReceiver*>(this),
                                                                  [this](Data const*) { applyLocalCopyRule(); });
    }
}

template <class T>
void KeyValueStore<T>::Entry::unlink()
{
    if constexpr (Traits::linksTransformation)
    {
        // A connection that is still active proves that its object (and signal) is alive.
        if (m_link)
            m_link->disconnect();
        m_link.reset();
    }
}

template <class T>
void KeyValueStore<T>::Entry::followHeldObject()
{
    if constexpr (Traits::linksTransformation)
    {
        const bool followsHeld = m_value && m_link && m_link->connected &&
                                 m_link->signal == &m_value->signalTransformationChanged;
        if (followsHeld)
            return;
        unlink();
        if (!m_value)
            return;
        link();
        applyLocalCopyRule();
    }
}
}    // namespace Revududu
