#pragma once

#include "platform/imagemath/GlExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Common part of the host's GPU faces of inner nodes: naming, declarations and uploads visit
/// the children in operand order, so that one pass names and declares the whole subtree.
/// Derived faces add their own text and, where they need one, their own name.
class InnerNodeGl : public GlExprInterface
{
public:
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    /// True when some node of the subtree set a uniform.
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;
};
}    // namespace Revududu::ImageMath::internal
