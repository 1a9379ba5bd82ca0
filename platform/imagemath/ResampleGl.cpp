/*
 * Presents an operand on another grid by rewriting the texture coordinate in its GLSL text. init()
 * derives the matrix from result to source texture coordinates, tagAndAssignNames() names the
 * uniform that carries it, evalString() puts that name into the text, and setArguments() uploads
 * the matrix. Naming must therefore precede the text and the declarations, and init() the upload.
 */
#include "platform/imagemath/ResampleGl.h"

#include "platform/core/String.h"
#include "platform/gl/Program.h"
#include "platform/imagemath/ResampleBase.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <Eigen/LU>

#include <typeindex>

namespace Revududu::ImageMath::internal
{
ResampleGl::~ResampleGl() = default;

namespace
{
// The reference cast throws std::bad_cast when the object has no ResampleBase, which is also the
// case while this face's own constructor runs.
const ResampleBase& nodeOf(const ResampleGl& face)
{
    // The node carries this face and a ResampleBase in one object: a cross-cast.
    return dynamic_cast<const ResampleBase&>(face);
}

// Texture coordinate t to voxel index i = t·n − 0.5 on a grid of n voxels per axis.
Eigen::Matrix4d textureToIndex(const ImageDescriptor& grid)
{
    // On 4 voxels, the centre of voxel 0 is t = 0.125, and 0.125 · 4 − 0.5 = 0.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.diagonal().head<3>() = grid.dimensions().cast<double>();
    m.block<3, 1>(0, 3) = Eigen::Vector3d::Constant(-0.5);
    return m;
}
}    // namespace

void ResampleGl::init()
{
    const ResampleBase& node = nodeOf(*this);
    m_initialised = true;
    // Without a grid on both sides the matrix keeps its earlier value, though the node counts as
    // initialised.
    if (node.operandDesc().empty() || node.resultDesc().empty())
        return;
    const ImageDescriptorWorld& source = node.operandDesc().front();
    const ImageDescriptorWorld& result = node.resultDesc().front();
    const Eigen::Matrix4d resultToSourceIndex = source.worldToPixelMatrix() * result.pixelToWorldMatrix();
    // Read from the right: result texture coordinate, result index, source index, source texture
    // coordinate. Equal grids with equal placement give the identity, up to rounding.
    m_textureMatrix = textureToIndex(source).inverse() * resultToSourceIndex * textureToIndex(result);
}

std::string ResampleGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    // Each occurrence is replaced, so nested resamplings compose: an outer node rewrites the
    // texCoord inside the inner node's product, and its matrix is applied first.
    return String::replaceAllCopy(nodeOf(*this).operand().evalString(false), "texCoord",
                                  "(" + m_glslName + " * vec4(texCoord, 1.0)).xyz");
}

void ResampleGl::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    nodeOf(*this).operand().tagAndAssignNames(tags, counters, prefix);
    // The counter is keyed by this class, not the node's dynamic type, so different node types
    // never draw the same number. The operand is named before, so an inner resampling gets
    // resample0 and the outer one resample1.
    const std::type_index kind(typeid(ResampleGl));
    m_taggingPrefix = prefix;
    m_glslName = prefix + "resample" + std::to_string(counters[kind]++);
    m_declaresUniform = true;
    // The map holds a pointer to the member string, so this node must outlive its use.
    tags.insert_or_assign(TaggingIndex{this, kind}, &m_glslName);
}

void ResampleGl::getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                          const std::string& prefix) const
{
    nodeOf(*this).operand().getUniformDefinitionList(out, list, prefix);
    if (m_declaresUniform)
        out += "uniform mat4 " + m_glslName + ";\n";
}

void ResampleGl::getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                           const std::string& prefix) const
{
    nodeOf(*this).operand().getVariableDefinitionList(out, list, prefix);
}

bool ResampleGl::setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const
{
    bool set = nodeOf(*this).operand().setArguments(program, list, prefix);
    if (!m_declaresUniform)
        return set;
    // The uniform may be set under another prefix than it was named with: "a_resample0" becomes
    // "b_resample0" for prefix "b_". An empty naming prefix leaves nothing to search for, so the
    // new one is put in front.
    const std::string name =
        m_taggingPrefix.empty() ? prefix + m_glslName : String::replaceAllCopy(m_glslName, m_taggingPrefix, prefix);
    program.setArgument(name, m_textureMatrix);
    return true;
}

std::vector<GlExprInterface*> ResampleGl::children()
{
    return {&dynamic_cast<ResampleBase&>(*this).operand()};
}

std::vector<const GlExprInterface*> ResampleGl::children() const
{
    return {&nodeOf(*this).operand()};
}
}    // namespace Revududu::ImageMath::internal
