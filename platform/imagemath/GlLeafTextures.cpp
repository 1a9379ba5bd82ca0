#include "platform/imagemath/GlLeafTextures.h"

#include "platform/gl/Program.h"
#include "platform/gl/Sampler.h"
#include "platform/gl/Texture3D.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ArrayGlHost.h"

#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
void collectLeaves(const GlExprInterface& node, std::vector<const ArrayGlHost*>& leaves)
{
    if (const auto* leaf = dynamic_cast<const ArrayGlHost*>(&node))
        leaves.push_back(leaf);
    for (const GlExprInterface* child : node.children())
        collectLeaves(*child, leaves);
}

// The values the leaf reads, as floats: s / scale − shift in double precision, then rounded;
// empty when the memory image is not of the element type its pixel type names.
template <class T>
std::vector<float> valuesOf(const MemImage& mem, bool raw)
{
    const auto* typed = dynamic_cast<const TypedImage<T>*>(&mem);
    if (!typed)
        return {};
    const T* s = typed->pointer();
    const double shift = raw ? 0.0 : mem.descriptor().shift;
    const double scale = raw ? 1.0 : mem.descriptor().scale;
    std::vector<float> values(typed->size());
    const std::ptrdiff_t n = std::ptrdiff_t(values.size());
#pragma omp parallel for schedule(static) if (n > 65536)
    for (std::ptrdiff_t i = 0; i < n; ++i)
        values[std::size_t(i)] = float(double(s[i]) / scale - shift);
    return values;
}

std::vector<float> valuesOf(const MemImage& mem, bool raw)
{
    return visitPixelType(mem.pixelType(), [&]<class T>() { return valuesOf<T>(mem, raw); });
}
}    // namespace

GlLeafTextures::GlLeafTextures() = default;
GlLeafTextures::~GlLeafTextures() = default;

const GL::Texture3D* GlLeafTextures::textureOf(const SharedImage& image, bool raw)
{
    auto& texture = m_textures[{&image, raw}];
    if (texture)
        return texture.get();
    const std::shared_ptr<const MemImage> mem = image.sharedMem();
    if (!mem || mem->descriptor().numberOfElements() == 0)
        return nullptr;
    const ImageDescriptor& d = mem->descriptor();
    const std::optional<GL::TextureFormat> format = GL::floatTextureFormat(d.channels);
    if (!format)
        return nullptr;
    const auto* floats = dynamic_cast<const TypedImage<float>*>(mem.get());
    if (floats && (raw || (d.shift == 0.0 && d.scale == 1.0)))
        texture = GL::Texture3D::create(*format, d.dimensions(), floats->pointer());
    else if (const std::vector<float> values = valuesOf(*mem, raw); !values.empty())
        texture = GL::Texture3D::create(*format, d.dimensions(), values.data());
    return texture.get();
}

bool GlLeafTextures::bind(const GlExprInterface& root, GL::Program& program)
{
    std::vector<const ArrayGlHost*> leaves;
    collectLeaves(root, leaves);
    int unit = 0;
    for (const ArrayGlHost* leaf : leaves)
    {
        if (!leaf->declaresSampler())
            continue;
        const SharedImage* image = leaf->sharedImage();
        const GL::Texture3D* texture = image ? textureOf(*image, leaf->rawValues()) : nullptr;
        if (!texture)
            return false;
        const SamplingSettings s = leaf->sampling();
        std::unique_ptr<GL::Sampler> sampler = GL::Sampler::create(int(s.magFilter), int(s.wrap), s.borderColor);
        if (!sampler)
            return false;
        texture->bind(unsigned(unit));
        sampler->bind(unsigned(unit));
        program.setArgument(leaf->glslName(), unit);
        m_samplers.push_back(std::move(sampler));
        ++unit;
    }
    return true;
}
}    // namespace Revududu::ImageMath::internal
