#pragma once

#include <QAbstractTableModel>
#include <QWidget>

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::internal
{
/// The structure table's model: one row per structure of a collection, in collection order,
/// with a running number, the description, the number of objects of each kind and the
/// structure's hidden flag (shown and toggled by a VisibilityDelegate on column 10).
///
/// Keeps nothing of its own: every call reads the collection, which must outlive the model.
/// Structures added or removed elsewhere reach the view at the next update(); until then a
/// row that is no longer a structure answers nothing.
class ASCTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnID
    {
        Index,
        Name,
        Meshes,
        PointClouds,
        Keypoints,
        Splines,
        Images,
        Planes,
        Graphs,
        Deformations,
        Visibility,
        ColumnCount
    };

    ASCTableModel(AnatomicalStructureCollection& collection, QWidget* parent);
    ~ASCTableModel() override;

    /// Makes attached views read every row again.
    void update();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Sets the hidden flag from the edit role on column 10, then emits the collection's change
    /// signal and its selection signal, which make the editor and the display redraw (no
    /// dataChanged). Any other call changes nothing. Answers true for every call.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QVariant dataOnDisplayRole(const QModelIndex& index) const;
    QVariant dataOnTooltipRole(const QModelIndex& index) const;
    QVariant dataOnVisibleRole(const QModelIndex& index) const;

private:
    /// Whether the index's row is one of the collection's structures now.
    bool isStructureRow(const QModelIndex& index) const;

    AnatomicalStructureCollection* m_collection;
};
}    // namespace Revududu::internal
