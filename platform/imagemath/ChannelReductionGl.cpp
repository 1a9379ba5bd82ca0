/*
 * Turns a channel reduction into a call of a generated GLSL function, so the operand's text stands
 * in the shader once, however many channels the fold reads. The generated name ties the steps
 * together: a naming pass sets it, evalString calls it and getVariableDefinitionList defines it.
 * Both texts must therefore come from the same pass. Uniforms and uploads are left to the operand.
 */
#include "platform/imagemath/ChannelReductionGl.h"

#include "platform/imagemath/ChannelReductionBase.h"
#include "platform/imagemath/GlslTypes.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <typeindex>

namespace Revududu::ImageMath::internal
{
ChannelReductionGl::~ChannelReductionGl() = default;

// The node carries this face and a ChannelReductionBase in one object: a cross-cast.
const ChannelReductionBase& ChannelReductionGl::node() const
{
    return dynamic_cast<const ChannelReductionBase&>(*this);
}

ChannelReductionBase& ChannelReductionGl::node()
{
    return dynamic_cast<ChannelReductionBase&>(*this);
}

std::string ChannelReductionGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return m_glslName + "(" + node().operand().evalString(false) + ")";
}

void ChannelReductionGl::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    // The operand is named first, so of two nested reductions under an empty prefix and a fresh
    // counter the inner becomes "channelReduction0" and the outer "channelReduction1".
    node().operand().tagAndAssignNames(tags, counters, prefix);
    const std::type_index kind(typeid(ChannelReductionGl));
    m_glslName = prefix + "channelReduction" + std::to_string(counters[kind]++);
    m_declaresFunction = true;
    // The map receives the address of the name, not a copy, so the entry is usable only while this
    // node lives.
    tags.insert_or_assign(TaggingIndex{this, kind}, &m_glslName);
}

void ChannelReductionGl::getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                                  const std::string& prefix) const
{
    node().operand().getUniformDefinitionList(out, list, prefix);
}

void ChannelReductionGl::getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                                   const std::string& prefix) const
{
    const ChannelReductionBase& n = node();
    n.operand().getVariableDefinitionList(out, list, prefix);
    if (!m_declaresFunction)
        return;
    const int channels = n.operand().exprInterface().imgDesc().channels;
    // A GLSL float can't be indexed, so one channel returns v itself. The loop nests to the left:
    // with a step text "(a + b)", three channels give "((v[0] + v[1]) + v[2])".
    std::string fold = channels == 1 ? "v" : "v[0]";
    for (int c = 1; c < channels; ++c)
        fold = n.op().evalString(fold, "v[" + std::to_string(c) + "]");
    out += "float " + m_glslName + "(" + glslValueType(channels) + " v) { return " + fold + "; }\n";
}

bool ChannelReductionGl::setArguments(GL::Program& program, const std::vector<int>& list,
                                      const std::string& prefix) const
{
    return node().operand().setArguments(program, list, prefix);
}

std::vector<GlExprInterface*> ChannelReductionGl::children()
{
    return {&node().operand()};
}

std::vector<const GlExprInterface*> ChannelReductionGl::children() const
{
    return {&node().operand()};
}
}    // namespace Revududu::ImageMath::internal
