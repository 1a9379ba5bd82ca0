#pragma once

#include "platform/core/SignalReceiver.h"
#include "platform/data/CompoundData.h"
#include "platform/data/Data.h"

namespace Revududu
{
class AnatomicalStructure;
template <class T>
class KeyValueStore;

/// The node that stands for one structure of a collection in the host's data tree, showing the
/// structure's image sets and meshes as its children.
///
/// Its name is the structure's description at the moment the node was made. The node follows
/// the structure's image and mesh stores: each entry added, removed or replaced is announced
/// at once as a child added or removed, whether or not the collection shows its children.
///
/// The node refers to its structure without owning it; the collection that owns both removes
/// the node when the structure leaves. The stored objects stay owned by the structure's stores.
class AnatomicalStructureDataWrapper : public Data, public CompoundData, public SignalReceiver
{
public:
    explicit AnatomicalStructureDataWrapper(const AnatomicalStructure& structure);
    ~AnatomicalStructureDataWrapper() override;

    DataKind kind() const override { return DataKind::Any; }
    int matrixConvention() const override { return 1; }
    /// The image sets in key order, then the meshes in key order.
    DataList children() const override;

private:
    template <class T>
    void follow(const KeyValueStore<T>& store);

    const AnatomicalStructure& m_structure;
};
}    // namespace Revududu
