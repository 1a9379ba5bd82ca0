/*
 * Forwards the naming, declaration and upload passes of a GPU evaluation to each child, in the
 * order of children(). The children share the same counters, tags and output text, so numbering
 * and declarations run on from one child to the next.
 */
#include "platform/imagemath/InnerNodeGl.h"

namespace Revududu::ImageMath::internal
{
void InnerNodeGl::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    for (const GlExprInterface* child : children())
        child->tagAndAssignNames(tags, counters, prefix);
}

void InnerNodeGl::getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                           const std::string& prefix) const
{
    for (const GlExprInterface* child : children())
        child->getUniformDefinitionList(out, list, prefix);
}

void InnerNodeGl::getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                            const std::string& prefix) const
{
    for (const GlExprInterface* child : children())
        child->getVariableDefinitionList(out, list, prefix);
}

bool InnerNodeGl::setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const
{
    bool set = false;
    // The call stands left of ||: the other way round, short-circuiting would skip the remaining
    // children's uploads once one had set a uniform.
    for (const GlExprInterface* child : children())
        set = child->setArguments(program, list, prefix) || set;
    return set;
}
}    // namespace Revududu::ImageMath::internal
