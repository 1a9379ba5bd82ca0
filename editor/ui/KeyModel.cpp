/*
 * Copies the registered keys into a tree of items and serves it through Qt's item model interface.
 * The constructor fills the tree once; afterwards the methods only read it. Indexes carry bare
 * item pointers, which stay valid because the root item lives as long as the model.
 */
#include "editor/ui/KeyModel.h"

#include "model/KeyRegistry.h"
#include "model/KeyTree.h"

#include <deque>
#include <utility>

namespace Revududu::internal
{
KeyModel::KeyModel(const QString& label, QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<TreeItem>(label, nullptr))
{
    setupModelData(m_root.get());
}

KeyModel::~KeyModel() = default;

void KeyModel::setupModelData(TreeItem* root)
{
    KeyTree tree;
    tree.constructFromKeys(KeyRegistry::getRegistry());
    // The root itself is never shown, so its label is repeated in a visible top item.
    auto top = std::make_unique<TreeItem>(root->data(0), root);
    TreeItem* topItem = top.get();
    root->appendChild(std::move(top));
    if (!tree.root())
        return;
    std::deque<std::pair<KeyNode*, TreeItem*>> queue{{tree.root(), topItem}};
    while (!queue.empty())
    {
        // Copied out of the queue, because pop_front() destroys the front element.
        auto [node, item] = queue.front();
        queue.pop_front();
        for (KeyNode* child : tree.children(node))
        {
            if (!child)
                continue;
            auto childItem = std::make_unique<TreeItem>(QString::fromStdString(child->value()), item);
            // The bare pointer is taken before ownership moves to the parent; the item itself
            // stays where it is.
            queue.emplace_back(child, childItem.get());
            item->appendChild(std::move(childItem));
        }
    }
}

TreeItem* KeyModel::itemOf(const QModelIndex& index) const
{
    // An invalid index stands for the hidden root, which is how index() and rowCount() reach the
    // top item.
    return index.isValid() ? static_cast<TreeItem*>(index.internalPointer()) : m_root.get();
}

QModelIndex KeyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    TreeItem* child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KeyModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    TreeItem* parentItem = itemOf(index)->parentItem();
    // The hidden root has no index, so the top item reports no parent.
    if (!parentItem || parentItem == m_root.get())
        return {};
    return createIndex(parentItem->row(), 0, parentItem);
}

int KeyModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

int KeyModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant KeyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QString text = itemOf(index)->data(index.column()).toString();
    if (role == Qt::EditRole)
        return text;
    // For "Revududu.Spine.Vertebra" this shows "Vertebra".
    return QString::fromStdString(KeyTree::lastKeyPart(text.toStdString()));
}

QVariant KeyModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

Qt::ItemFlags KeyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index);
}
}    // namespace Revududu::internal
