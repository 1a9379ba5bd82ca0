/*
 * Implements a key node whose copy carries its prefix alone and whose box ignores the matrix.
 */
#include "model/KeyNode.h"

namespace Revududu
{
KeyNode::~KeyNode() = default;

KeyNode* KeyNode::clone() const
{
    // The caller must take ownership of the raw pointer.
    return new KeyNode(value());
}

Geometry::AlignedBox KeyNode::bounds(const Eigen::Matrix4d&) const
{
    return {};
}
}    // namespace Revududu
