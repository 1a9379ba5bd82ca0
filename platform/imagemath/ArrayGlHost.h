#pragma once

#include "platform/imagemath/GlExprInterface.h"

#include <string>

namespace Revududu::ImageMath::internal
{
/// The host's part of an image leaf's GPU face: the leaf's GLSL name, sampler declaration and
/// texture read, and the GPU evaluation of an expression into the leaf's image.
///
/// A naming pass names the leaves "img0", "img1", ... (after the pass's prefix); leaves over
/// the same image share one name and the first of them declares the sampler. A copied leaf is
/// "uninitialized" again until the next pass.
class ArrayGlHost : public GlExprInterface
{
public:
    ~ArrayGlHost() override;
    /// "texture(<name>, texCoord)": the image's value at the voxel the shader computes.
    std::string evalString(bool root) const override;
    void tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const override;
    /// "uniform sampler3D <name>;" when this leaf declares the sampler.
    void getUniformDefinitionList(std::string& out, const std::vector<int>& list,
                                  const std::string& prefix) const override;
    void getVariableDefinitionList(std::string& out, const std::vector<int>& list,
                                   const std::string& prefix) const override;
    /// Textures are bound by the evaluator, not as uniform values: sets nothing.
    bool setArguments(GL::Program& program, const std::vector<int>& list, const std::string& prefix) const override;

    /// Evaluates `expr` into this leaf's image on the GPU; true when it did. A tree of device
    /// strategy CpuOnly is always declined. The stand-in host has no GPU evaluator and declines
    /// every tree, so every assignment takes its CPU path.
    bool assignGl(const GlExprInterface& expr);

    const std::string& glslName() const { return m_glslName; }
    /// True when this leaf declares the sampler of its image in the current pass.
    bool declaresSampler() const { return m_declaresSampler; }

protected:
    ArrayGlHost() = default;
    ArrayGlHost(const ArrayGlHost&) {}
    ArrayGlHost& operator=(const ArrayGlHost&) { return *this; }

    /// The image the leaf reads (leaves over one image share a sampler).
    virtual const void* imageIdentity() const = 0;

private:
    mutable std::string m_glslName = "uninitialized";
    mutable bool m_declaresSampler = false;
};
}    // namespace Revududu::ImageMath::internal
