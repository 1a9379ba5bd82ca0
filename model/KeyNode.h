#pragma once

#include "platform/data/Node.h"

#include <string>

namespace Revududu
{
/// A node of a KeyTree: one cumulative prefix of a dotted key ("Revududu.Spine").
class KeyNode : public TypedNode<std::string>
{
public:
    using TypedNode<std::string>::TypedNode;
    ~KeyNode() override;

    /// A lone node with the same prefix.
    KeyNode* clone() const override;
    /// Keys have no extent: always the empty box.
    Geometry::AlignedBox bounds(const Eigen::Matrix4d& matrix) const override;
    std::string typeName() const override { return "KeyNode"; }
};
}    // namespace Revududu
