#pragma once

#include "platform/core/SignalImpl.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/CompoundData.h"
#include "platform/data/Data.h"
#include "platform/data/Selectable.h"

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
/// An ordered set of collections as one host data element, for example one collection per
/// frame of a time series. The set owns its collections and shows them as its children in the
/// host's data tree; its focus (the Selectable base, whose items are the collections) names the
/// current collection, the one the set's display shows and get(-1) returns.
///
/// The set only grows: collections are appended and live until the set is destroyed, last to
/// first, without announcements. A member's collectionChanged is relayed as the set's own.
/// The set is for 2-D or for 3-D views, fixed at construction. Frames: the members' own (world
/// coordinates, mm). One thread at a time; no locks. Not copyable.
class ASCSet : public Data, public CompoundData, public Selectable, public Utils::NotCopyable, public SignalReceiver
{
public:
    /// An empty set named "Per-frame structures".
    explicit ASCSet(bool is2d);
    ~ASCSet() override;

    /// Appends the collection, which the set owns from now on, announces it as a child and
    /// relays its changes. An empty pointer is ignored.
    void add(std::unique_ptr<AnatomicalStructureCollection> collection);
    /// The collection at the index (negative: the focused one), or null when there is none
    /// there. Never throws.
    AnatomicalStructureCollection* get(int index);
    const AnatomicalStructureCollection* get(int index) const;
    /// The number of collections (the items of the selectable).
    int size() const override { return int(m_collections.size()); }
    bool is2d() const { return m_is2d; }

    DataKind kind() const override { return DataKind::Any; }
    int matrixConvention() const override { return 1; }
    /// The union of the members' world boxes (mm); empty for an empty set.
    Geometry::AlignedBox bounds() const override;
    /// "Anatomical structure collection set with <count> items".
    std::string describe() const override;
    /// Every member collection, in the order added.
    DataList children() const override;

    /// What a file held in the set's own properties that nothing here reads (a peer's
    /// parameters and groups), kept so that saving the set again writes it back; its layout is
    /// the file reader's.
    Properties& unreadContent() { return m_unreadContent; }
    const Properties& unreadContent() const { return m_unreadContent; }

    /// Emitted whenever a member collection emits its own collectionChanged.
    Signal collectionChanged;

private:
    bool m_is2d;
    Properties m_unreadContent;
    std::vector<std::unique_ptr<AnatomicalStructureCollection>> m_collections;
};
}    // namespace Revududu
