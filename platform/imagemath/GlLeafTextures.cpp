#include "platform/imagemath/GlLeafTextures.h"

#include "platform/gl/Program.h"
#include "platform/gl/ProgramCache.h"
#include "platform/gl/Sampler.h"
#include "platform/gl/Texture3D.h"
#include "platform/image/GlImage.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ArrayGlHost.h"

#include <optional>
#include <string>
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

// Whether a GPU copy's texels hold the memory copy's values exactly: half floats are held in
// 16 bits, and 32-bit integers and doubles go no further than the CPU.
bool copyHoldsValuesExactly(PixelType type)
{
    switch (type)
    {
        case PixelType::Byte:
        case PixelType::UnsignedByte:
        case PixelType::Short:
        case PixelType::UnsignedShort:
        case PixelType::Float: return true;
        default: return false;
    }
}

// Maps each texel of a GPU copy to the value a leaf reads, as valuesOf() does from the memory
// copy: in double precision, then rounded to float.
constexpr const char* mapTexels = R"(#version 450 core
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
uniform double rivized_shift;
uniform double rivized_scale;
void main()
{
    ivec3 texel = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(texel, imageSize(rivized_values))))
        return;
    dvec4 stored = dvec4(imageLoad(rivized_copy, texel));
    imageStore(rivized_values, texel, vec4(stored / rivized_scale - rivized_shift));
}
)";

GL::ProgramCache& mappings()
{
    // Used on the GL thread only; one variant per element type and channel count.
    static GL::ProgramCache programs(std::make_shared<GL::Program>(GL::Program::Sources{{}, {}, {}, mapTexels}), 24);
    return programs;
}

// The values a leaf reads from the image's GPU copy, made on the GPU: the copy's own texture
// where its texels are the values already, else a float texture mapped from it. Null where
// the copy has no texture or holds its element type inexactly.
// `mapping` is the image's descriptor, whose shift and scale hold now.
std::unique_ptr<GL::Texture3D> mappedOnGpu(const GlImage& copy, const ImageDescriptor& mapping, bool raw,
                                           const GL::Texture3D*& values)
{
    const ImageDescriptor& d = copy.descriptor();
    const std::optional<GL::TextureFormat> format = GL::floatTextureFormat(d.channels);
    if (!copy.texture() || !copyHoldsValuesExactly(d.pixelType) || !format || mapping.pixelType != d.pixelType ||
        mapping.channels != d.channels || mapping.dimensions() != d.dimensions())
        return nullptr;
    const std::optional<GL::GlslImageFormat> copyAs = GL::glslImageFormat(copy.texture()->format().internalFormat);
    const std::optional<GL::GlslImageFormat> valuesAs = GL::glslImageFormat(format->internalFormat);
    if (!copyAs || !valuesAs)
        return nullptr;
    const double shift = raw ? 0.0 : mapping.shift;
    const double scale = raw ? 1.0 : mapping.scale;
    if (d.pixelType == PixelType::Float && shift == 0.0 && scale == 1.0)
    {
        values = copy.texture();
        return nullptr;
    }
    const std::string images = std::string("layout(binding = 0, ") + copyAs->qualifier + ") readonly uniform " +
                               copyAs->imageType + " rivized_copy;\nlayout(binding = 1, " + valuesAs->qualifier +
                               ") writeonly uniform " + valuesAs->imageType + " rivized_values;\n";
    const std::shared_ptr<GL::Program> program = mappings().get(images, {});
    std::unique_ptr<GL::Texture3D> mapped = program ? GL::Texture3D::create(*format, d.dimensions()) : nullptr;
    if (!mapped)
        return nullptr;
    copy.texture()->bindImage(0, false);
    mapped->bindImage(1, true);
    program->setArgument("rivized_shift", shift);
    program->setArgument("rivized_scale", scale);
    const auto groups = [](int n) { return (n + 3) / 4; };
    if (!program->dispatchCompute({groups(d.width), groups(d.height), groups(d.slices)}))
        return nullptr;
    values = mapped.get();
    return mapped;
}
}    // namespace

GlLeafTextures::GlLeafTextures() = default;
GlLeafTextures::~GlLeafTextures() = default;

const GL::Texture3D* GlLeafTextures::textureOf(const SharedImage& image, bool raw)
{
    const GL::Texture3D*& texture = m_textures[{&image, raw}];
    if (texture)
        return texture;
    // Data on the GPU stay there: a GPU copy, brought up to date from the memory copy where
    // that has changed, is read in place.
    if (const std::shared_ptr<const GlImage> copy = image.syncGl())
    {
        std::unique_ptr<GL::Texture3D> mapped = mappedOnGpu(*copy, image.descriptor(), raw, texture);
        if (texture)
        {
            m_copies.push_back(copy);
            if (mapped)
                m_made.push_back(std::move(mapped));
            return texture;
        }
    }
    const std::shared_ptr<const MemImage> mem = image.sharedMem();
    if (!mem || mem->descriptor().numberOfElements() == 0)
        return nullptr;
    const ImageDescriptor& d = mem->descriptor();
    const std::optional<GL::TextureFormat> format = GL::floatTextureFormat(d.channels);
    if (!format)
        return nullptr;
    std::unique_ptr<GL::Texture3D> made;
    const auto* floats = dynamic_cast<const TypedImage<float>*>(mem.get());
    if (floats && (raw || (d.shift == 0.0 && d.scale == 1.0)))
        made = GL::Texture3D::create(*format, d.dimensions(), floats->pointer());
    else if (const std::vector<float> values = valuesOf(*mem, raw); !values.empty())
        made = GL::Texture3D::create(*format, d.dimensions(), values.data());
    texture = made.get();
    if (made)
        m_made.push_back(std::move(made));
    return texture;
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
