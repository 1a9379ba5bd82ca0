#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <string>

namespace Revududu::ImageMath::internal
{
class ChannelReductionBase;

/// The host's GPU face of channel reductions: a GLSL function, named after the node, that
/// folds the channels of its vector argument in channel order with the node's fold step; the
/// node's text calls it on the operand's text.
///
/// A naming pass names the node "channelReduction" + counter (after the pass's prefix) and
/// makes it declare its function. Copies keep name and flag; a node built anew starts
/// "uninitialized".
class ChannelReductionGl : public GlExprInterface
{
public:
    ~ChannelReductionGl() override;
    /// "<name>(<operand text>)" (after a naming pass when `root`).
    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    /// The operand's declarations, then "float <name>(vecN v) { return <fold>; }".
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;
    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

    const std::string& glslName() const { return m_glslName; }
    /// True when the node declares its function in the current pass.
    bool declaresFunction() const { return m_declaresFunction; }

private:
    const ChannelReductionBase& node() const;
    ChannelReductionBase& node();

    mutable std::string m_glslName = "uninitialized";
    mutable bool m_declaresFunction = false;
};
}    // namespace Revududu::ImageMath::internal
