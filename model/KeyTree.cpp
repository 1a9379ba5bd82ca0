/*
 * Builds and searches a prefix tree in which each node stores the whole prefix up to its level,
 * not just its own part. constructFromKeys() and findNode() both split a key with keyParts() and
 * walk down from the root one prefix at a time, matching through childWithValue(). Insertions made
 * here pass through addNode(), which admits key nodes alone, and the typed accessors cast the base
 * tree's nodes back to KeyNode.
 */
#include "model/KeyTree.h"

namespace Revududu
{
KeyTree::KeyTree() = default;

KeyTree::~KeyTree()
{
    // Called while the object is still a KeyTree, so virtual calls made during the announcement
    // reach this class; in a base destructor they no longer would.
    announceDeletion();
}

std::vector<std::string> KeyTree::keyParts(const std::string& key, char separator)
{
    std::vector<std::string> parts;
    // For "A.B.C" the loop gives "A" and "A.B", and the push after it "A.B.C"; even an empty key
    // yields one part, so callers may use front() unchecked.
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] == separator)
            parts.push_back(key.substr(0, i));
    parts.push_back(key);
    return parts;
}

std::string KeyTree::lastKeyPart(const std::string& key)
{
    const std::size_t dot = key.rfind('.');
    // A key that ends in a dot gives an empty text.
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

void KeyTree::constructFromKeys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        std::vector<std::string> parts = keyParts(key, '.');
        // An empty key would make (or match) an empty root and lock every real key out; a key
        // of another root cannot be placed. Either is left out, and the build goes on.
        if (parts.front().empty())
            continue;
        if (!root())
            addNode(std::make_unique<KeyNode>(parts.front()), nullptr);
        KeyNode* current = root();
        if (!current || current->value() != parts.front())
            continue;
        for (std::size_t i = 1; i < parts.size() && current; ++i)
        {
            // Reusing a matching child merges shared prefixes and duplicates: after "A.B", the key
            // "A.C" adds one node under "A", and a second "A.B" adds none.
            KeyNode* next = childWithValue(current, parts[i]);
            if (!next)
                next = static_cast<KeyNode*>(addNode(std::make_unique<KeyNode>(parts[i]), current));
            current = next;
        }
    }
}

KeyNode* KeyTree::findNode(const std::string& key) const
{
    std::vector<std::string> parts = keyParts(key, '.');
    KeyNode* current = root();
    if (!current || current->value() != parts.front())
        return nullptr;
    for (std::size_t i = 1; i < parts.size() && current; ++i)
        current = childWithValue(current, parts[i]);
    return current;
}

KeyNode* KeyTree::childWithValue(KeyNode* node, const std::string& value) const
{
    for (KeyNode* child : children(node))
        if (child && child->value() == value)
            return child;
    return nullptr;
}

Node* KeyTree::addNode(std::unique_ptr<Node>&& node, Node* parent)
{
    if (!dynamic_cast<KeyNode*>(node.get()) || (parent && !dynamic_cast<KeyNode*>(parent)))
        return nullptr;
    Node* added = Tree::addNode(std::move(node), parent);
    if (!added)
        node.reset();    // a key node the tree could not place is not handed back
    return added;
}

std::unique_ptr<Tree> KeyTree::detachNode(Node* node)
{
    auto tree = std::make_unique<KeyTree>();
    Tree::detachNode(*tree, node);
    return tree;
}

KeyNode* KeyTree::root() const
{
    return dynamic_cast<KeyNode*>(Tree::root());
}

KeyNode* KeyTree::parent(KeyNode* node) const
{
    return dynamic_cast<KeyNode*>(Tree::parent(node));
}

std::vector<KeyNode*> KeyTree::children(KeyNode* node) const
{
    std::vector<KeyNode*> result;
    for (Node* child : Tree::children(node))
        result.push_back(dynamic_cast<KeyNode*>(child));
    return result;
}
}    // namespace Revududu
