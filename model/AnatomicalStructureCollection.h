#pragma once

#include "platform/core/SignalImpl.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/CompoundData.h"
#include "platform/data/Data.h"
#include "platform/data/DataList.h"
#include "platform/data/Selectable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructureDataWrapper;
class ASCSet;

/// A collection of anatomical structures (vertebrae, ribs, organs, ...): at once a structure
/// whose own stores hold what belongs to the collection as a whole, a host data element, a
/// compound element whose child nodes stand for its structures in the host's data tree, and a
/// selectable whose items are its structures, addressed by index.
///
/// This base owns no structure: the concrete collection stores them, keeps their index order
/// (0 to count - 1) and announces each stored structure with anatomicalStructureAdded and each
/// removed one with anatomicalStructureRemoved, after the change. The base builds everything
/// else on those few operations: lookups by identifier, merging, bounds, emptiness, clearing
/// and the data nodes, one per structure, which it owns.
///
/// Frames: structure contents are in world coordinates (mm); the data matrix maps the
/// collection to world (matrix convention 1). One thread at a time; no locks.
class AnatomicalStructureCollection : public AnatomicalStructure,
                                      public Data,
                                      public CompoundData,
                                      public SignalReceiver,
                                      public Selectable
{
public:
    explicit AnatomicalStructureCollection(bool is2d);
    /// Destroys the data nodes without announcing them; the concrete class has destroyed its
    /// structures by then.
    ~AnatomicalStructureCollection() override;

    // A structure's matrix and the element's matrix to world are the same matrix for a
    // collection; the structure's accessor answers for both.
    using AnatomicalStructure::bounds;
    using AnatomicalStructure::matrixToWorld;
    using AnatomicalStructure::setMatrixToWorld;
    using Data::setMatrixToWorld;

    /// No structure, and the collection's own stores empty.
    bool empty() const override;
    /// Takes and destroys every structure (each announced), then clears the collection's own
    /// stores, parameters, attributes and unread content and elements.
    void clear() override;

    virtual int numAnatomicalStructures() const = 0;
    /// The structure at the index; the concrete class says what an index out of range does.
    virtual const AnatomicalStructure* anatomicalStructure(int index) const = 0;
    virtual AnatomicalStructure* anatomicalStructure(int index) = 0;
    /// Every structure, in index order.
    virtual std::vector<const AnatomicalStructure*> anatomicalStructures() const;
    virtual std::vector<AnatomicalStructure*> anatomicalStructures();

    int matrixConvention() const override { return 1; }
    /// The world box (mm) of the keypoints, point clouds, meshes, splines and graphs of every
    /// structure and of the collection itself; images, planes and deformations do not count.
    Geometry::AlignedBox bounds() const override;
    /// The structures' data nodes in index order while children are enabled, else nothing.
    /// Missing nodes are made here (unannounced).
    DataList children() const override;

    /// The lowest index holding the structure, or -1.
    virtual int anatomicalStructureIndex(const AnatomicalStructure* structure) const;
    /// Stores the structure, which the collection then owns; false when it is not stored (it
    /// is then destroyed with the argument). This base stores nothing.
    virtual bool addAnatomicalStructure(std::unique_ptr<AnatomicalStructure> structure);
    /// Removes a member structure and hands it to the caller; null when it is not a member.
    /// This base holds none.
    virtual std::unique_ptr<AnatomicalStructure> takeAnatomicalStructure(AnatomicalStructure* structure);
    /// The number of structures, the items of the selectable.
    int size() const override { return numAnatomicalStructures(); }

    /// The first structure in index order whose identifier equals the text byte for byte, or
    /// null.
    const AnatomicalStructure* anatomicalStructureByIdentifier(const std::string& identifier) const;
    AnatomicalStructure* anatomicalStructureByIdentifier(const std::string& identifier);
    /// Every structure with that identifier, in index order.
    std::vector<const AnatomicalStructure*> allAnatomicalStructuresByIdentifier(const std::string& identifier) const;
    std::vector<AnatomicalStructure*> allAnatomicalStructuresByIdentifier(const std::string& identifier);

    /// Adds a clone of each structure of the other collection, in its order. With
    /// `skipExisting`, a structure whose identifier this collection already holds (also one
    /// added earlier by this merge) is skipped with a warning.
    void merge(const AnatomicalStructureCollection& other, bool skipExisting);
    /// A full copy of the collection, of its own class (its `cloneImpl`, typed as a collection);
    /// null only for a class whose clone is not a collection.
    std::unique_ptr<AnatomicalStructureCollection> cloneCollection() const;

    /// Shows or hides the structures as child nodes; a change announces every node once, as
    /// added or as removed.
    void setEnableChildren(bool enable);
    bool childrenEnabled() const { return m_childrenEnabled; }

    /// The elements that a file's block of the collection held and nothing here reads (blocks of
    /// types no plug-in reads), kept as they were read, so that saving the collection again
    /// writes them back after its objects. They are never changed: a clone shares them.
    std::vector<std::shared_ptr<Data>>& unreadElements() { return m_unreadElements; }
    const std::vector<std::shared_ptr<Data>>& unreadElements() const { return m_unreadElements; }

    /// The collection set that holds this collection (recorded by the set when it takes the
    /// collection), or null; not owned.
    ASCSet* owningSet() const { return m_owningSet; }
    void setOwningSet(ASCSet* set) { m_owningSet = set; }

    /// After a structure left the collection, before its ownership leaves it.
    SignalImpl<false, AnatomicalStructure*> anatomicalStructureRemoved;
    /// After a structure was stored.
    SignalImpl<false, AnatomicalStructure*> anatomicalStructureAdded;
    /// Never emitted by the collection: code that changes its structures in place emits it.
    Signal collectionChanged;

private:
    void createNode(AnatomicalStructure* structure);
    void removeNode(AnatomicalStructure* structure);

    bool m_childrenEnabled = false;
    ASCSet* m_owningSet = nullptr;
    std::vector<std::shared_ptr<Data>> m_unreadElements;
    /// Made by children() as well, hence mutable.
    mutable std::map<const AnatomicalStructure*, std::unique_ptr<AnatomicalStructureDataWrapper>> m_nodes;
};
}    // namespace Revududu
