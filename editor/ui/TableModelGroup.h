#pragma once

#include "editor/ui/KeyValueStoreTableModel.h"

#include <memory>

class QWidget;

namespace Revududu::internal
{
/// One store table model of each kind, in the editor's tab order: meshes, point clouds,
/// keypoints, splines, images, planes, graphs. The group owns them and destroys them in
/// reverse order (graphs first).
class TableModelGroup
{
public:
    TableModelGroup();
    ~TableModelGroup();
    TableModelGroup(const TableModelGroup&) = delete;
    TableModelGroup& operator=(const TableModelGroup&) = delete;

    /// Models over the collection's own stores, without parent; replaces (and destroys) the
    /// models held before, slot by slot.
    void init(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget);
    /// Models without store, for the owner to point at the stores of one structure, children
    /// of `parent`; the group still destroys them and must go before `parent`.
    void init(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget, QWidget* parent);

    KeyValueStoreTableModel<std::unique_ptr<Mesh>>* meshes() const { return m_meshes.get(); }
    KeyValueStoreTableModel<std::unique_ptr<PointCloud>>* pointClouds() const { return m_pointClouds.get(); }
    KeyValueStoreTableModel<Eigen::Vector3d>* keypoints() const { return m_keypoints.get(); }
    KeyValueStoreTableModel<std::unique_ptr<Spline>>* splines() const { return m_splines.get(); }
    KeyValueStoreTableModel<std::unique_ptr<SharedImageSet>>* images() const { return m_images.get(); }
    KeyValueStoreTableModel<Eigen::Vector4d>* planes() const { return m_planes.get(); }
    KeyValueStoreTableModel<std::unique_ptr<Graph>>* graphs() const { return m_graphs.get(); }

private:
    template <class T>
    void replace(std::unique_ptr<KeyValueStoreTableModel<T>>& slot, AnatomicalStructureCollection& collection,
                 DisplayWidgetMulti* displayWidget, bool withStore, QWidget* parent);
    void fill(AnatomicalStructureCollection& collection, DisplayWidgetMulti* displayWidget, bool withStores,
              QWidget* parent);

    // Members are destroyed in reverse order: graphs first, meshes last.
    std::unique_ptr<KeyValueStoreTableModel<std::unique_ptr<Mesh>>> m_meshes;
    std::unique_ptr<KeyValueStoreTableModel<std::unique_ptr<PointCloud>>> m_pointClouds;
    std::unique_ptr<KeyValueStoreTableModel<Eigen::Vector3d>> m_keypoints;
    std::unique_ptr<KeyValueStoreTableModel<std::unique_ptr<Spline>>> m_splines;
    std::unique_ptr<KeyValueStoreTableModel<std::unique_ptr<SharedImageSet>>> m_images;
    std::unique_ptr<KeyValueStoreTableModel<Eigen::Vector4d>> m_planes;
    std::unique_ptr<KeyValueStoreTableModel<std::unique_ptr<Graph>>> m_graphs;
};
}    // namespace Revududu::internal
