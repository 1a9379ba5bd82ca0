#pragma once

#include <QVariant>

#include <memory>
#include <vector>

namespace Revududu::internal
{
/// A node of the key picker's item tree: its text (a whole dotted key prefix, or the model's
/// label for the root) and the child items it owns.
class TreeItem
{
public:
    TreeItem(QVariant data, TreeItem* parent);
    ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    void appendChild(std::unique_ptr<TreeItem>&& child);
    /// The child at the row, or null for a row outside 0 to childCount() - 1.
    TreeItem* child(int row) const;
    int childCount() const;
    int columnCount() const { return 1; }
    /// The item's text, whatever the column.
    QVariant data(int column) const;
    /// The position among the parent's children; 0 for an item without parent.
    int row() const;
    TreeItem* parentItem() const { return m_parent; }

private:
    std::vector<std::unique_ptr<TreeItem>> m_children;
    QVariant m_data;
    TreeItem* m_parent;
};
}    // namespace Revududu::internal
