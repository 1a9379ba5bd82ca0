#include "platform/data/Tree.h"

#include <algorithm>

namespace Revududu
{
Tree::Tree()
    : Data("")
{
}

Tree::~Tree()
{
    // Listeners are told while the nodes are still there, whichever tree type is deleted.
    announceDeletion();
}

Node* Tree::addNode(std::unique_ptr<Node>&& node, Node* parent)
{
    if (!node)
        return nullptr;
    if (parent ? !m_nodes.contains(parent) : m_root != nullptr)
        return nullptr;
    Node* added = node.get();
    m_nodes[added] = Place{std::move(node), parent, {}};
    if (parent)
        m_nodes[parent].children.push_back(added);
    else
        m_root = added;
    return added;
}

void Tree::detachNode(Tree& target, Node* node)
{
    auto it = m_nodes.find(node);
    if (it == m_nodes.end() || &target == this)
        return;
    if (Node* parent = it->second.parent)
        std::erase(m_nodes[parent].children, node);
    else
        m_root = nullptr;

    // Move the subtree, parents before children, so each lands under its moved parent.
    // A node the target refuses is deleted with its subtree.
    struct Move
    {
        Node* node;
        Node* newParent;
        bool refused;
    };
    std::vector<Move> pending{{node, target.root(), false}};
    while (!pending.empty())
    {
        Move move = pending.back();
        pending.pop_back();
        Place place = std::move(m_nodes[move.node]);
        m_nodes.erase(move.node);
        Node* added = move.refused ? nullptr : target.addNode(std::move(place.node), move.newParent);
        for (auto child = place.children.rbegin(); child != place.children.rend(); ++child)
            pending.push_back({*child, added, added == nullptr});
    }
}

std::vector<Node*> Tree::children(Node* node) const
{
    auto it = m_nodes.find(node);
    return it == m_nodes.end() ? std::vector<Node*>{} : it->second.children;
}

Node* Tree::parent(Node* node) const
{
    auto it = m_nodes.find(node);
    return it == m_nodes.end() ? nullptr : it->second.parent;
}
}    // namespace Revududu
