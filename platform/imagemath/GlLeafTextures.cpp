#include "platform/imagemath/GlLeafTextures.h"

#include "platform/gl/Program.h"
#include "platform/gl/Sampler.h"
#include "platform/gl/Texture3D.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ArrayGlHost.h"
#include "platform/imagemath/ResampleGl.h"

#include <algorithm>
#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
/// A leaf of the tree, and whether a resampling node above it carries it from its own grid.
struct LeafUse
{
    const ArrayGlHost* leaf;
    bool resampled;
};

void collectLeaves(const GlExprInterface& node, bool resampled, std::vector<LeafUse>& leaves)
{
    if (const auto* leaf = dynamic_cast<const ArrayGlHost*>(&node))
        leaves.push_back({leaf, resampled});
    resampled = resampled || dynamic_cast<const ResampleGl*>(&node) != nullptr;
    for (const GlExprInterface* child : node.children())
        collectLeaves(*child, resampled, leaves);
}

// The values the leaf reads at the voxels of `box`, as floats packed as the box's texels:
// s / scale − shift in double precision, then rounded; empty when the memory image is not of
// the element type its pixel type names.
template <class T>
std::vector<float> valuesOf(const MemImage& mem, bool raw, const VoxelRegion& box)
{
    const auto* typed = dynamic_cast<const TypedImage<T>*>(&mem);
    if (!typed)
        return {};
    const ImageDescriptor& d = mem.descriptor();
    const T* s = typed->pointer();
    const double shift = raw ? 0.0 : d.shift;
    const double scale = raw ? 1.0 : d.scale;
    const auto channels = std::ptrdiff_t(d.channels);
    const std::ptrdiff_t rowElements = std::ptrdiff_t(box.size.x()) * channels;
    const std::ptrdiff_t rows = std::ptrdiff_t(box.size.y()) * box.size.z();
    std::vector<float> values(std::size_t(rows * rowElements));
#pragma omp parallel for schedule(static) if (rows * rowElements > 65536)
    for (std::ptrdiff_t row = 0; row < rows; ++row)
    {
        const std::ptrdiff_t y = box.first.y() + row % box.size.y();
        const std::ptrdiff_t z = box.first.z() + row / box.size.y();
        const T* from = s + ((z * d.height + y) * d.width + box.first.x()) * channels;
        float* to = values.data() + row * rowElements;
        for (std::ptrdiff_t i = 0; i < rowElements; ++i)
            to[i] = float(double(from[i]) / scale - shift);
    }
    return values;
}

std::vector<float> valuesOf(const MemImage& mem, bool raw, const VoxelRegion& box)
{
    return visitPixelType(mem.pixelType(), [&]<class T>() { return valuesOf<T>(mem, raw, box); });
}
}    // namespace

GlLeafTextures::GlLeafTextures() = default;
GlLeafTextures::~GlLeafTextures() = default;

const GL::Texture3D* GlLeafTextures::textureOf(const SharedImage& image, bool raw, const VoxelRegion* readBox)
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
    if (readBox && readBox->fitsIn(d.dimensions()) && !readBox->isWhole(d.dimensions()))
    {
        const std::vector<float> values = valuesOf(*mem, raw, *readBox);
        texture = GL::Texture3D::createUnfilled(*format, d.dimensions());
        if (values.empty() || !texture || !texture->uploadBox(readBox->first, readBox->size, values.data()))
            texture.reset();
        return texture.get();
    }
    const auto* floats = dynamic_cast<const TypedImage<float>*>(mem.get());
    if (floats && (raw || (d.shift == 0.0 && d.scale == 1.0)))
        texture = GL::Texture3D::create(*format, d.dimensions(), floats->pointer());
    else if (const std::vector<float> values = valuesOf(*mem, raw, VoxelRegion::whole(d.dimensions())); !values.empty())
        texture = GL::Texture3D::create(*format, d.dimensions(), values.data());
    return texture.get();
}

bool GlLeafTextures::bind(const GlExprInterface& root, GL::Program& program)
{
    return bind(root, program, Eigen::Vector3i::Zero(), VoxelRegion{});
}

bool GlLeafTextures::bind(const GlExprInterface& root, GL::Program& program, const Eigen::Vector3i& grid,
                          const VoxelRegion& evaluated)
{
    std::vector<LeafUse> leaves;
    collectLeaves(root, false, leaves);
    // A leaf on the evaluated grid is read at the evaluated voxels, a linear filter reaching
    // one voxel around them; an image that some leaf resamples is read anywhere.
    VoxelRegion readBox;
    readBox.first = (evaluated.first.array() - 1).max(0).matrix();
    readBox.size = ((evaluated.first + evaluated.size).array() + 1).min(grid.array()).matrix() - readBox.first;
    const auto resampledAnywhere = [&](const SharedImage* image) {
        return std::any_of(leaves.begin(), leaves.end(),
                           [&](const LeafUse& use) { return use.resampled && use.leaf->sharedImage() == image; });
    };
    int unit = 0;
    for (const LeafUse& use : leaves)
    {
        const ArrayGlHost* leaf = use.leaf;
        if (!leaf->declaresSampler())
            continue;
        const SharedImage* image = leaf->sharedImage();
        const bool onEvaluatedGrid = image && !evaluated.isEmpty() && image->descriptor().dimensions() == grid &&
                                     !resampledAnywhere(image);
        const GL::Texture3D* texture =
            image ? textureOf(*image, leaf->rawValues(), onEvaluatedGrid ? &readBox : nullptr) : nullptr;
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
