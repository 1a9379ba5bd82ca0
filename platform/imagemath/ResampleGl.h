#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <Eigen/Core>

#include <string>

namespace Revududu::ImageMath::internal
{
/// The host's GPU face of resampling nodes: the operand's text with the shader's texture
/// coordinate replaced by the operand's own, "(<name> * vec4(texCoord, 1.0)).xyz", <name> being
/// a mat4 uniform that maps the result grid's texture coordinates to the operand's (from the
/// first image's grids). Deformations are not applied on the GPU. It reads the node through
/// its ResampleBase.
///
/// init() prepares the matrix from the node's grids; the node calls it once it is built. A
/// naming pass names the node "resample" + counter (after the pass's prefix).
class ResampleGl : public GlExprInterface
{
public:
    ~ResampleGl() override;
    ResampleGl() = default;
    /// A copy starts unnamed and uninitialised: the node that holds it prepares it again.
    ResampleGl(const ResampleGl&) {}
    ResampleGl& operator=(const ResampleGl&) { return *this; }

    /// Prepares the texture-coordinate matrix from the node's first source and result grids.
    void init();

    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    /// The operand's declarations, then "uniform mat4 <name>;".
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;
    /// The operand's GPU face alone.
    std::vector<GlExprInterface*> children() override;
    std::vector<const GlExprInterface*> children() const override;

    const std::string& glslName() const { return m_glslName; }
    bool initialised() const { return m_initialised; }
    /// Texture coordinate on the result grid to texture coordinate on the operand's grid.
    const Eigen::Matrix4d& textureMatrix() const { return m_textureMatrix; }

private:
    mutable std::string m_glslName = "uninitialized";
    mutable std::string m_taggingPrefix;
    mutable bool m_declaresUniform = false;
    bool m_initialised = false;
    Eigen::Matrix4d m_textureMatrix = Eigen::Matrix4d::Identity();
};
}    // namespace Revududu::ImageMath::internal
