#pragma once

#include "platform/core/SignalImpl.h"
#include "model/KeyValueStoreTraits.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalReceiver.h"

#include <Eigen/Core>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Revududu
{
/// The objects of one kind that belong to an anatomical structure, each under a string key:
/// keypoints, planes, splines, image sets, meshes, point clouds, graphs or structure
/// deformations, and, outside structures, dependent keypoints (KeyValueStoreTraits says how the
/// kinds differ).
///
/// Values are in world coordinates (mm). Each entry also keeps a copy of its value in the local
/// frame of the owning structure, whose matrix to world the store reads through
/// structureMatrix() (null, for a store that no structure owns, is the identity); so the
/// structure can later move with its objects or under them. The entry attribute
/// "synchronization" set to false exempts an entry from both directions of that bookkeeping.
///
/// Entries are kept in byte order of their keys and never move while they exist. The store
/// owns everything it holds: object stores own their objects and hand them out by reference;
/// ownership leaves only through take() and Entry::replace(), and objects still held die with
/// their entries.
///
/// Every change is announced synchronously, after the change, by entryAdded (the key and the new
/// or newly valid entry), entryRemoved (the key and the value that left) or entryModified (the
/// key, the previous value for a replacement or else the entry's current value, and the entry).
/// A value handed to a slot lives only for the call. A slot never receives a missing object: a
/// change that would have to announce one is not announced.
///
/// Lookups, insertions and removals cost O(log n) key comparisons; an entry knows its own key,
/// so replacing or modifying an entry costs no lookup at all.
///
/// One thread at a time; no locks. Not copyable: clone() makes copies, move assignment moves
/// all entries into another store.
template <class T>
class KeyValueStore : public Utils::NotCopyable, public SignalReceiver
{
    using Traits = KeyValueStoreTraits<T>;

public:
    using ValueArgument = typename Traits::ValueArgument;
    using Local = typename Traits::Local;
    using CloneFunction = typename Traits::CloneFunction;

    /// One value of the store with its attribute set, its local-frame copy and whether it holds
    /// an accepted value. Lives in its store's map from insertion to removal; an entry built
    /// outside a store belongs to none and announces nothing.
    ///
    /// Image, mesh, point-cloud and graph entries follow their object's matrix to world while
    /// they hold it: each change of it recomputes the local copy.
    class Entry : public Utils::NotCopyable, public SignalReceiver
    {
    public:
        /// No value yet (NaN vectors, no object, the identity deformation); not valid.
        explicit Entry(KeyValueStore& store);
        /// Holds the value, valid; the local copy is computed whatever "synchronization" says.
        Entry(T value, Properties attributes, KeyValueStore& store);
        ~Entry() override;

        /// Replaces the value unless the store refuses it (false, entry unchanged). The previous
        /// value is discarded after the announcement.
        bool operator=(T value);
        /// Takes the value and returns the previous one; a refused value is returned as it came,
        /// with nothing changed. Announced as an addition when the entry held no valid value,
        /// otherwise as a modification carrying the previous value.
        T replace(T value);
        /// Runs `change`, which edits the entry's value in place through references it holds,
        /// then announces the entry as modified. With `resynchronise` the local copy is
        /// recomputed from the changed value (image, mesh, point-cloud and graph entries follow
        /// their object anyway). Refused, without calling `change`, when the entry holds no
        /// valid value.
        void modify(const std::function<void()>& change, bool resynchronise);
        /// Edits the attribute set, as modify() without resynchronising.
        void modify(const std::function<void(Properties&)>& change);

        /// The attribute set; reading it from an entry without a valid value logs an error.
        const Properties& attributes() const;
        /// The attribute set without that error: for a writer that stores such entries too.
        const Properties& attributesAsStored() const { return m_attributes; }
        /// The value. Edit it in place only inside modify(), so that the edit is announced.
        const T& value() const { return m_value; }
        T& value() { return m_value; }
        const Local& local() const { return m_local; }
        bool valid() const { return m_valid; }
        KeyValueStore& store() const { return *m_store; }

        /// Sets the value from the local copy and the structure matrix (for an image, mesh,
        /// point cloud or graph: the object's matrix to world, unannounced by the store);
        /// keypoint, plane, spline and deformation entries are then announced as modified under
        /// `key`, also when "synchronization" is false and nothing changed.
        void synchronizeWorld(const std::string& key);

    private:
        friend class KeyValueStore;

        bool synchronizes() const;
        /// The local copy follows the value unless "synchronization" is false.
        void applyLocalCopyRule();
        void link();
        void unlink();
        /// After an in-place change, follows the object the entry holds now.
        void followHeldObject();

        T m_value;
        Properties m_attributes;
        KeyValueStore* m_store;
        Local m_local;
        bool m_valid = false;
        /// The key of the map node that holds this entry; null for an entry outside a store.
        const std::string* m_key = nullptr;
        std::shared_ptr<SignalConnection> m_link;
    };

    SignalImpl<false, const std::string&, Entry&> entryAdded;
    SignalImpl<false, const std::string&, ValueArgument> entryRemoved;
    SignalImpl<false, const std::string&, ValueArgument, Entry&> entryModified;

    /// An empty store; `structureMatrix` (the owner's matrix to world, or null) must outlive it.
    explicit KeyValueStore(const Eigen::Matrix4d* structureMatrix = nullptr);
    ~KeyValueStore() override;

    /// Empties this store (announcing each removal), then moves every entry of `other` into
    /// it: `other` announces each removal and this store each addition, and local copies are
    /// computed against this store's structure matrix. Both keep their own signals and
    /// structure matrices; `other` ends empty and usable. An entry without a valid value is
    /// carried over as such, unannounced, with an error.
    KeyValueStore& operator=(KeyValueStore&& other);

    /// The entry under the key, inserted empty (and unannounced) when missing.
    Entry& operator[](const std::string& key);
    /// The entry under the key; a missing key logs an error and gives an empty entry that
    /// belongs to no store.
    const Entry& operator[](const std::string& key) const;
    /// Whether an entry exists under the key, valid or not.
    bool has(const std::string& key) const { return m_entries.find(key) != m_entries.end(); }
    /// Whether every key has an entry; stops at the first missing one.
    template <class... Keys>
    bool hasAll(Keys... keys) const
    {
        return (has(keys) && ...);
    }

    /// Removes the entry and hands its value over (announced); a missing key gives the value
    /// of a new entry and changes nothing.
    T take(const std::string& key);
    /// Object stores: assigns the object under the key (inserting the entry) and returns the
    /// entry; a null object removes the key and deletes what it held, returning null.
    Entry* set(const std::string& key, T object)
        requires KeyValueStoreTraits<T>::isObjectStore;

    /// Puts back an entry as a file stores one that holds no accepted value (an unset keypoint,
    /// no object): not valid, holding `refused` and the attributes. What the key held before
    /// is taken out first (announced); the entry itself is announced to nobody, as an entry
    /// inserted by a lookup.
    Entry& putWithoutValue(const std::string& key, T refused, Properties attributes);

    /// Removes every entry in key order, announcing each; objects are deleted after their
    /// announcement.
    void clear();
    /// A free-standing copy (no structure matrix, no connections, nothing announced): each
    /// value through `function`, else copied (deformations cannot be copied: without a
    /// function the copy is empty, with an error). Object entries without an object are left
    /// out with a warning.
    KeyValueStore clone(const CloneFunction& function = {}) const;

    /// Recomputes every local copy from its value (unless "synchronization" is false);
    /// announces nothing.
    void synchronizeLocal();
    /// Entry::synchronizeWorld for every entry, in key order.
    void synchronizeWorld();

    const Eigen::Matrix4d* structureMatrix() const { return m_structureMatrix; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    /// The (key, entry) pairs in key order.
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

private:
    using Map = std::map<std::string, Entry, std::less<std::string>>;

    struct CloneTag
    {
    };
    KeyValueStore(CloneTag, const KeyValueStore& source, const CloneFunction& function);

    static const Entry& missingEntry();
    /// Inserts a valid entry built from the value; existing keys are not expected here.
    Entry& insertValid(const std::string& key, T&& value, Properties&& attributes);
    /// Takes over one entry moved out of another store.
    void adopt(const std::string& key, T&& value, Properties&& attributes, bool valid);

    Map m_entries;
    const Eigen::Matrix4d* m_structureMatrix;
};

// Compiled once each, in model/KeyValueStore<Kind>.cpp.
extern template class KeyValueStore<Eigen::Vector3d>;
extern template class KeyValueStore<Eigen::Vector4d>;
extern template class KeyValueStore<std::unique_ptr<Spline>>;
extern template class KeyValueStore<std::unique_ptr<SharedImageSet>>;
extern template class KeyValueStore<std::unique_ptr<Mesh>>;
extern template class KeyValueStore<std::unique_ptr<PointCloud>>;
extern template class KeyValueStore<std::unique_ptr<Graph>>;
extern template class KeyValueStore<AnatomicalStructureDeformation>;
extern template class KeyValueStore<DependentKeypoint>;
}    // namespace Revududu
