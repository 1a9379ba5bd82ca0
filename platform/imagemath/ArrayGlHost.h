#pragma once

#include "platform/image/VoxelRegion.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/SamplingSettings.h"

#include <string>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::ImageMath::internal
{
/// The host's part of an image leaf's GPU face: the leaf's GLSL name, sampler declaration and
/// texture read, and the GPU evaluation of an expression into the leaf's image.
///
/// In a shader a leaf is a sampler3D of its image's values (mapped by shift and scale unless
/// the leaf is raw), read at the texture coordinate `texCoord`, as many components as the image
/// has channels: "texture(img0, texCoord).xyz" for three. A naming pass names the leaves
/// "img0", "img1", ... (after the pass's prefix); a leaf over the same image as an earlier one,
/// with the same raw flag and sampling settings, shares its name and sampler, and only the
/// first declares it. (The pass maps such a leaf's key to the leaf, not to its name.) A copied
/// leaf is "uninitialized" again until the next pass.
class ArrayGlHost : public GlExprInterface
{
public:
    ~ArrayGlHost() override;
    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    /// "uniform sampler3D <name>;" when this leaf declares the sampler.
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    /// Textures are bound by the evaluator, not as uniform values: sets nothing.
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;

    /// Evaluates `expr` into this leaf's image on the GPU (see GlExpressionEvaluator); true
    /// when it did, false when it declined and wrote nothing.
    bool assignGl(const GlExprInterface& expr);
    /// The same into the voxels of `region` of the image only.
    bool assignGl(const GlExprInterface& expr, const VoxelRegion& region);

    const std::string& glslName() const { return m_glslName; }
    /// True when this leaf declares the sampler of its image in the current pass.
    bool declaresSampler() const { return m_declaresSampler; }

    /// The shared image the leaf reads; null for leaves over image sets and memory images,
    /// which the GPU evaluator does not read.
    virtual const SharedImage* sharedImage() const = 0;
    /// True when the leaf's values are the stored ones, unmapped.
    virtual bool rawValues() const = 0;
    virtual SamplingSettings sampling() const = 0;

protected:
    ArrayGlHost() = default;
    ArrayGlHost(const ArrayGlHost&) {}
    ArrayGlHost& operator=(const ArrayGlHost&) { return *this; }

    /// The image an assignment to the leaf writes; null for leaves that cannot be assigned on
    /// the GPU (read-only leaves, image sets, memory images).
    virtual SharedImage* targetImage() = 0;
    /// The image the leaf reads, whatever its kind (leaves over one image may share a sampler).
    virtual const void* imageIdentity() const = 0;

private:
    mutable std::string m_glslName = "uninitialized";
    mutable bool m_declaresSampler = false;
};
}    // namespace Revududu::ImageMath::internal
