#include "platform/imagemath/GetVoidArrays.h"

#include "platform/imagemath/ArrayBase.h"

namespace Revududu::ImageMath::internal
{
namespace
{
void collectVoidArrays(const GlExprInterface& node, std::vector<const GlExprInterface*>& leaves)
{
    // Both faces are bases of one node object: a cross-cast, null for other nodes.
    const auto* leaf = dynamic_cast<const ArrayBase*>(&node);
    if (leaf && leaf->elementTypeDecidedAtRunTime())
        leaves.push_back(&node);
    for (const GlExprInterface* child : node.children())
        collectVoidArrays(*child, leaves);
}
}    // namespace

std::vector<const GlExprInterface*> getVoidArrays(const GlExprInterface& root)
{
    std::vector<const GlExprInterface*> leaves;
    collectVoidArrays(root, leaves);
    return leaves;
}
}    // namespace Revududu::ImageMath::internal
