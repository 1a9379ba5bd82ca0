#pragma once

#include "platform/core/NotCopyable.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Revududu
{
class GlImage;
class SharedImage;
namespace GL
{
class Program;
class Sampler;
class Texture3D;
}    // namespace GL
}    // namespace Revududu

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// The textures that the image leaves of one tree read on the GPU, for one evaluation: each
/// leaf's image as a 32-bit float texture of its values (the stored values mapped by the
/// image's shift and scale, unless the leaf is raw, in double precision and then rounded), once
/// per image and raw flag, bound to a texture unit of its own with a sampler of the leaf's
/// filter, wrap mode and border colour, and the unit set as the value of the leaf's sampler
/// uniform in the program.
///
/// An image with a GPU copy is read from it, brought up to date first (SharedImage::syncGl()):
/// data on the GPU do not travel to memory and back. Its values are mapped on the GPU, or, for
/// a float copy read unmapped, are the copy's texture itself. Images without a GPU copy, and
/// those whose copy does not hold their values exactly (half floats, 32-bit integers, doubles)
/// or has no texture, are made from the current memory copy.
///
/// Use after the tree's naming pass (GlExpressionCode) and the program's compilation; keep the
/// object until the program has run. Textures and samplers are released with it.
class GlLeafTextures : Utils::NotCopyable
{
public:
    GlLeafTextures();
    ~GlLeafTextures();

    /// Binds the textures of every leaf below `root` that declares a sampler; false (a GPU
    /// evaluation must decline) when a leaf reads no shared image, its image has neither a GPU
    /// copy that serves nor a memory copy, or more than four channels, or a texture cannot be
    /// made.
    bool bind(const GlExprInterface& root, GL::Program& program);

private:
    const GL::Texture3D* textureOf(const SharedImage& image, bool raw);

    std::map<std::pair<const SharedImage*, bool>, const GL::Texture3D*> m_textures;
    std::vector<std::unique_ptr<GL::Texture3D>> m_made;
    std::vector<std::shared_ptr<const GlImage>> m_copies;
    std::vector<std::unique_ptr<GL::Sampler>> m_samplers;
};
}    // namespace Revududu::ImageMath::internal
