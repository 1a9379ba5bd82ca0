#pragma once

#include "display/KeyValueStoreVisualiserParent.h"
#include "display/KeyValueStoreVisualizerBase.h"
#include "model/KeyValueStore.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalReceiver.h"
#include "platform/display/GlView.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

namespace Revududu
{
class DataComponentList;

/// Keeps one GL object (GlT) for every entry of one keyed store of a P: makes it when the entry
/// comes, shows it in every view of the parent, restyles it on request, replaces or restyles
/// it when the entry changes, and takes it out of the views and deletes it when the entry goes.
///
/// Two functions do everything that depends on the kind of object: the create function makes a
/// GL object for a stored value, the update function writes geometry, visibility and style into
/// it. The functions see the value as the store hands it out: the object an entry owns, or the
/// vector it holds. The template never changes an object's visibility itself.
///
/// A changed entry of a store of host data objects (meshes, point clouds, graphs) that now owns
/// another object gets a new GL object; every other change restyles the key's object, whose
/// update function rewrites its geometry from the entry (points, planes and splines).
///
/// The visualiser owns its GL objects alone; views only point to them. Its owner takes every
/// object out of every view (through objects()) before destroying it: the destructor tells no
/// view. The store and the parent must outlive it. From the end of the constructor to the start
/// of the destructor it follows every signal of the store, synchronously; one thread at a time.
template <class T, class GlT, class P>
class KeyValueStoreVisualiser : public SignalReceiver, public Utils::NotCopyable, public KeyValueStoreVisualizerBase<P>
{
    using Store = KeyValueStore<T>;
    using Entry = typename Store::Entry;
    using Traits = KeyValueStoreTraits<T>;
    using ValueArgument = typename Traits::ValueArgument;

public:
    /// The stored value as the create and update functions see it.
    using Value = std::remove_cvref_t<ValueArgument>;
    using CreateFunction = std::function<std::unique_ptr<GlT>(const Value&)>;
    using UpdateFunction = std::function<void(const std::string& key, const Value& value, GlT& object,
                                              DataComponentList& dataComponents,
                                              const std::set<std::string>& pseudoClasses, const P& shown,
                                              const Properties& entryAttributes)>;

    /// Whether an entry that now owns another object gets a new GL object.
    static constexpr bool replacesOnNewObject = Traits::linksTransformation;

    /// Makes, shows and styles an object for every entry already in the store, in key order,
    /// then follows the store. An empty create function throws std::bad_function_call as soon
    /// as it is needed; an empty update function leaves every object unstyled.
    KeyValueStoreVisualiser(const Store& store, KeyValueStoreVisualiserParent<P>& parent, const CreateFunction& create,
                            const UpdateFunction& update)
        : m_store(store)
        , m_create(create)
        , m_update(update)
        , m_parent(parent)
    {
        for (const auto& [key, entry] : store)
            if (entry.valid())
                add(key, entry);
        store.entryAdded.connect(this, [this](const std::string& key, Entry& entry) { onAdded(key, entry); });
        store.entryRemoved.connect(this, [this](const std::string& key, ValueArgument) { onRemoved(key); });
        store.entryModified.connect(this, [this](const std::string& key, ValueArgument previous, Entry& entry) {
            onModified(key, previous, entry);
        });
    }

    /// The GL object of every key, in key order.
    const std::map<std::string, std::unique_ptr<GlT>>& objects() const { return m_objects; }

    /// Restyles the key's object; nothing when the key has no object or no valid entry.
    void update(const std::string& key, DataComponentList& dataComponents, const std::set<std::string>& pseudoClasses,
                const P& shown) override
    {
        const auto object = m_objects.find(key);
        if (object != m_objects.end())
            style(key, *object->second, dataComponents, pseudoClasses, shown);
    }

    /// Restyles every object in key order with the same arguments; a key the store lacks is
    /// skipped, so later objects are not left stale.
    void updateAll(DataComponentList& dataComponents, const std::set<std::string>& pseudoClasses,
                   const P& shown) override
    {
        for (const auto& [key, object] : m_objects)
            style(key, *object, dataComponents, pseudoClasses, shown);
    }

private:
    void style(const std::string& key, GlT& object, DataComponentList& dataComponents,
               const std::set<std::string>& pseudoClasses, const P& shown) const
    {
        if (!m_store.has(key))
            return;
        const Entry& entry = m_store[key];
        if (!entry.valid() || !m_update)
            return;
        m_update(key, Traits::argument(entry.value()), object, dataComponents, pseudoClasses, shown,
                 entry.attributes());
    }

    /// Restyles with what the parent says now.
    void restyle(const std::string& key)
    {
        update(key, m_parent.dataComponents(), m_parent.pseudoClasses(), m_parent.as());
    }

    void show(GlT* object)
    {
        for (GlView* view : m_parent.views())
            view->addObject(object);
    }

    void hide(const GlT* object)
    {
        for (GlView* view : m_parent.views())
            view->removeObject(object);
    }

    void add(const std::string& key, const Entry& entry)
    {
        std::unique_ptr<GlT> created = m_create(Traits::argument(entry.value()));
        GlT* object = m_objects.emplace(key, std::move(created)).first->second.get();
        show(object);
        restyle(key);
    }

    void onAdded(const std::string& key, const Entry& entry)
    {
        const auto existing = m_objects.find(key);
        if (existing == m_objects.end())
            return add(key, entry);
        // Out of step with the store: the object already there stays.
        show(existing->second.get());
        restyle(key);
    }

    void onRemoved(const std::string& key)
    {
        const auto found = m_objects.find(key);
        if (found == m_objects.end())
            return;
        const std::unique_ptr<GlT> removed = std::move(found->second);
        m_objects.erase(found);
        hide(removed.get());
    }

    void onModified(const std::string& key, const Value& previous, const Entry& entry)
    {
        if constexpr (replacesOnNewObject)
        {
            if (&previous != entry.value().get())
                return replace(key, entry);
        }
        restyle(key);
    }

    /// The old object leaves the views before the new one enters them, and outlives the
    /// styling of the new one.
    void replace(const std::string& key, const Entry& entry)
    {
        const auto found = m_objects.find(key);
        if (found == m_objects.end())
            return add(key, entry);
        const std::unique_ptr<GlT> old = std::move(found->second);
        m_objects.erase(found);
        hide(old.get());
        add(key, entry);
    }

    // Destroyed in reverse: the update function, the create function, then the objects; the
    // connections go last, with the SignalReceiver base.
    std::map<std::string, std::unique_ptr<GlT>> m_objects;
    const Store& m_store;
    CreateFunction m_create;
    UpdateFunction m_update;
    KeyValueStoreVisualiserParent<P>& m_parent;
};
}    // namespace Revududu
