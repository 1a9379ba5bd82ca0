#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <Eigen/Core>

#include <string>

namespace Revududu::ImageMath::internal
{
/// The host's GPU face of coordinates leaves: a mat4 uniform, named after the leaf, that maps
/// the shader's texture coordinate to the leaf's value, so the text is
/// "(<name> * vec4(texCoord, 1.0)).xyz". It reads the leaf through its CoordinatesImpl.
///
/// A naming pass names the leaf "coordinates" + counter (after the pass's prefix) and makes it
/// declare and upload its uniform. Copies keep name and flag.
class CoordinatesGl : public GlExprInterface
{
public:
    ~CoordinatesGl() override;
    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    /// "uniform mat4 <name>;" when the leaf declares its uniform.
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    /// Uploads the texture-coordinate-to-value matrix under the pass's name with `prefix` in
    /// place of the pass's prefix.
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;
    std::vector<GlExprInterface*> children() override { return {}; }
    std::vector<const GlExprInterface*> children() const override { return {}; }

    const std::string& glslName() const { return m_glslName; }
    /// The value at texture coordinate t is the first three components of this matrix times
    /// (t, 1), t = (i + 0.5) / n for voxel index i of a grid of n voxels.
    Eigen::Matrix4d textureToValueMatrix() const;

private:
    mutable std::string m_glslName = "uninitialized";
    mutable std::string m_taggingPrefix;
    mutable bool m_declaresUniform = false;
};
}    // namespace Revududu::ImageMath::internal
