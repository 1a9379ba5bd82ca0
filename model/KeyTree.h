#pragma once

#include "model/KeyNode.h"
#include "platform/data/Tree.h"

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
/// Dotted keys arranged by their prefixes, for a user interface that offers keys as a
/// hierarchy: "Revududu.Spine.Vertebra" lies below "Revududu.Spine", below the root
/// "Revududu". Built from the KeyRegistry, whose duplicates it merges.
class KeyTree : public TypedTree<std::string>
{
public:
    KeyTree();
    ~KeyTree() override;

    bool isAnnotationType() const override { return true; }
    std::string typeName() const override { return "KeyTree"; }

    /// Adds the prefixes of every key, in list order. The tree has one root, the first part of
    /// the first key; a key that is empty or starts with another first part is skipped.
    void constructFromKeys(const std::vector<std::string>& keys);
    /// The cumulative prefixes of a key: each text before a separator, then the whole key.
    static std::vector<std::string> keyParts(const std::string& key, char separator);
    /// The text after the last "." of a key ("LeftPedicle" of "Revududu.Spine.Vertebra.LeftPedicle"),
    /// the whole key when it has none: what a hierarchy shows for the key's own node.
    static std::string lastKeyPart(const std::string& key);
    /// The node of exactly this key, or null.
    KeyNode* findNode(const std::string& key) const;

    /// Takes only KeyNodes, under a KeyNode parent (or as the root); refuses (null) any other
    /// node, which stays with the caller. A key node the tree cannot place is deleted.
    Node* addNode(std::unique_ptr<Node>&& node, Node* parent) override;
    /// The subtree at `node`, moved into a new key tree.
    std::unique_ptr<Tree> detachNode(Node* node) override;

    KeyNode* root() const;
    KeyNode* parent(KeyNode* node) const;
    /// The children in insertion order; a child that is not a KeyNode is a null entry.
    std::vector<KeyNode*> children(KeyNode* node) const;

private:
    KeyNode* childWithValue(KeyNode* node, const std::string& value) const;
};
}    // namespace Revududu
