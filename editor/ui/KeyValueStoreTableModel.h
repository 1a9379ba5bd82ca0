#pragma once

#include "editor/ui/StoreTableModelBase.h"
#include "model/KeyValueStore.h"

class QTableView;

namespace Revududu
{
class AnnotationModel;
class DataModel;
}    // namespace Revududu

namespace Revududu::internal
{
/// The table of one keyed store of a structure or collection: one row per entry in key order
/// (byte order), with the key (shown simplified, the raw key as tool tip), a short text of the
/// value and the entry's hidden flag. Instantiated for meshes, point clouds, keypoints, splines,
/// images, planes and graphs.
///
/// The user renames an entry by editing its key and hides or shows it through the visibility
/// delegate on column 2. The model does not listen to its store: changes made elsewhere reach
/// attached views when the owner resets the model. Reading a row's visibility announces the
/// entry as modified, so that every repaint restyles the painted rows' displayed objects.
///
/// The store, owned by a structure, must stay valid while the model points at it; the owner
/// may point the model at another store of the same kind (or none) with setStore().
template <class T>
class KeyValueStoreTableModel : public StoreTableModelBase
{
public:
    using Store = KeyValueStore<T>;

    KeyValueStoreTableModel(DisplayWidgetMulti* displayWidget, Store* store, AnatomicalStructureCollection* collection,
                            QWidget* parent);
    ~KeyValueStoreTableModel() override;

    /// Shows another store (or none) and resets the model.
    void setStore(Store* store);
    Store* store() const { return m_store; }

    /// The number of entries, whatever the parent; 0 without a store.
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Column 0 renames the row's entry to the value's trimmed text; column 2 sets the hidden
    /// flag of the entry whose key the row's column-0 tool tip names. True when the store
    /// changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    /// Opens the table's context menu at `position` (in `view`'s viewport) without waiting:
    /// with a row under the position "Remove" (the selected rows, else that row) and "Inspect
    /// Properties", then per kind "Go To" and the exchange with the host's annotations (meshes,
    /// point clouds, keypoints, splines; those of the collection) or data (images, graphs). The
    /// menu is a child of the view; its entries act on the store as it is when they run.
    void customMenuRequested(const QPoint& position, QTableView* view, DataModel* dataModel,
                             AnnotationModel* annotations);

protected:
    const Properties* entryAttributes(const std::string& key) const override;
    bool modifyEntryAttributes(const std::string& key, const std::function<void(Properties&)>& change) override;

private:
    using Entry = typename Store::Entry;

    /// The row's entry, found by walking the store from its first entry; null past the end.
    std::pair<const std::string, Entry>* entryAt(int row) const;
    bool rename(int row, const QVariant& value);
    bool setHidden(const QModelIndex& index, const QVariant& value);

    Store* m_store;
};

// Compiled once each, in KeyValueStoreTableModel.cpp.
extern template class KeyValueStoreTableModel<std::unique_ptr<Mesh>>;
extern template class KeyValueStoreTableModel<std::unique_ptr<PointCloud>>;
extern template class KeyValueStoreTableModel<Eigen::Vector3d>;
extern template class KeyValueStoreTableModel<std::unique_ptr<Spline>>;
extern template class KeyValueStoreTableModel<std::unique_ptr<SharedImageSet>>;
extern template class KeyValueStoreTableModel<Eigen::Vector4d>;
extern template class KeyValueStoreTableModel<std::unique_ptr<Graph>>;
}    // namespace Revududu::internal
