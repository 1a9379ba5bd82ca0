/*
 * Creates and swaps the seven table models of the group. Both init overloads go through fill,
 * which calls replace once per slot; they differ in whether the models start on the collection's
 * stores and in the parent they get. Calling init again destroys the earlier models, so pointers
 * taken from the getters before must be fetched anew.
 */
#include "editor/ui/TableModelGroup.h"

#include "editor/ui/StoreTableKind.h"
#include "model/AnatomicalStructureCollection.h"

#include <utility>

namespace Revududu::internal
{
TableModelGroup::TableModelGroup() = default;

TableModelGroup::~TableModelGroup() = default;

template <class T>
void TableModelGroup::replace(std::unique_ptr<KeyValueStoreTableModel<T>>& slot,
                              AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget,
                              bool withStore, QWidget* parent)
{
    KeyValueStore<T>* store = withStore ? &StoreTableKind<T>::store(collection) : nullptr;
    // The new model is complete before the slot changes, so if its construction throws, the slot
    // keeps the old one. The old model is destroyed last, when the slot already holds its
    // successor.
    auto previous = std::exchange(
        slot, std::make_unique<KeyValueStoreTableModel<T>>(displayWidget, store, &collection, parent));
    previous.reset();
}

void TableModelGroup::fill(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget,
                           bool withStores, QWidget* parent)
{
    // The slot's type selects T, and with it the store that replace looks up.
    replace(m_meshes, collection, displayWidget, withStores, parent);
    replace(m_pointClouds, collection, displayWidget, withStores, parent);
    replace(m_keypoints, collection, displayWidget, withStores, parent);
    replace(m_splines, collection, displayWidget, withStores, parent);
    replace(m_images, collection, displayWidget, withStores, parent);
    replace(m_planes, collection, displayWidget, withStores, parent);
    replace(m_graphs, collection, displayWidget, withStores, parent);
}

void TableModelGroup::init(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget)
{
    fill(collection, displayWidget, true, nullptr);
}

void TableModelGroup::init(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget,
                           QWidget* parent)
{
    fill(collection, displayWidget, false, parent);
}
}    // namespace Revududu::internal
