#pragma once

#include "editor/ui/TreeItem.h"
#include "platform/core/NotCopyable.h"

#include <QAbstractItemModel>

#include <memory>

namespace Revududu::internal
{
/// The registered keys as a one-column tree, one level per dotted part: below a top item named
/// by the label ("Revududu", the key tree's root) lie the prefixes "Revududu.Spine",
/// "Revududu.Spine.Vertebra" and so on. An item shows the last part of its prefix and gives
/// the whole prefix as its edit value.
///
/// Built once from the KeyRegistry when made; keys registered later do not appear.
class KeyModel : public QAbstractItemModel, public Utils::NotCopyable
{
    Q_OBJECT

public:
    KeyModel(const QString& label, QObject* parent);
    ~KeyModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    /// Hangs the top item and the key tree below the root, breadth first.
    void setupModelData(TreeItem* root);
    TreeItem* itemOf(const QModelIndex& index) const;

    std::unique_ptr<TreeItem> m_root;
};
}    // namespace Revududu::internal
