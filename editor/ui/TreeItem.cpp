/*
 * Implements a tree in which an item owns its children and points back to its parent without
 * owning it. The constructor only records the parent; appendChild, called on that same parent,
 * makes the item findable by row().
 */
#include "editor/ui/TreeItem.h"

namespace Revududu::internal
{
TreeItem::TreeItem(QVariant data, TreeItem* parent)
    : m_data(std::move(data))
    , m_parent(parent)
{
}

TreeItem::~TreeItem() = default;

void TreeItem::appendChild(std::unique_ptr<TreeItem>&& child)
{
    m_children.push_back(std::move(child));
}

TreeItem* TreeItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[std::size_t(row)].get();
}

int TreeItem::childCount() const
{
    return int(m_children.size());
}

QVariant TreeItem::data(int) const
{
    return m_data;
}

int TreeItem::row() const
{
    if (!m_parent)
        return 0;
    // Searches by address, so the cost grows with the number of siblings.
    for (std::size_t i = 0; i < m_parent->m_children.size(); ++i)
        if (m_parent->m_children[i].get() == this)
            return int(i);
    // Reached when the item has not been appended to its parent.
    return -1;
}
}    // namespace Revududu::internal
