#pragma once

#include "platform/imagemath/MagFilter.h"
#include "platform/imagemath/TaggingIndex.h"
#include "platform/imagemath/Wrap.h"

#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Revududu::GL
{
class Program;
}

namespace Revududu::ImageMath
{
class ExprInterface;
}

namespace Revududu::ImageMath::internal
{
/// Tagging map of one naming pass: key to what the node that first claimed it recorded there
/// (constants: the address of their GLSL name string; image leaves: the leaf itself).
using TaggingMap = std::unordered_map<TaggingIndex, const void*>;
/// Counter map of one naming pass: next free number per kind of name; missing counts as 0.
using CounterMap = std::unordered_map<std::type_index, int>;

/// The GPU-side face of every image-expression node: the GLSL text of its value, the names,
/// declarations and uniform uploads a shader needs, and its operands' GPU faces.
///
/// Every node carries this face and an ExprInterface in one object; exprInterface() leads from
/// one to the other. The integer list given to the declaration and upload operations is passed
/// on to children unchanged.
class GlExprInterface
{
public:
    virtual ~GlExprInterface() = default;

    /// GLSL text of the node's value; `root` is true only for the root of a tree, which first
    /// runs the naming pass over the tree.
    virtual std::string evalString(bool root) const = 0;
    /// Gives the node and its subtree their GLSL identifiers for one naming pass.
    virtual void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const = 0;
    /// Appends the uniform declarations of the node and its subtree.
    virtual void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                          const std::string& prefix) const = 0;
    /// Appends the other declarations of the node and its subtree.
    virtual void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                           const std::string& prefix) const = 0;
    /// Uploads the uniform values of the node and its subtree; true when this node set one.
    virtual bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const = 0;
    /// The operands' GPU faces, in operand order; empty for leaves.
    virtual std::vector<GlExprInterface*> children() = 0;
    virtual std::vector<const GlExprInterface*> children() const = 0;
    /// Sampling settings; true when the value changed. Only image leaves keep them.
    virtual bool setMagFilter(MagFilter) { return false; }
    virtual bool setWrap(Wrap) { return false; }

    /// The CPU-side face of the same node.
    const ExprInterface& exprInterface() const;
};
}    // namespace Revududu::ImageMath::internal
