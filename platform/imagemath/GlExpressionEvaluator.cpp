#include "platform/imagemath/GlExpressionEvaluator.h"

#include "platform/gl/Context.h"
#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/image/SharedImage.h"
#include "platform/imagemath/ArrayGlHost.h"
#include "platform/imagemath/CoordinatesImpl.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlExpressionRun.h"
#include "platform/imagemath/GlResultStore.h"

#include <algorithm>
#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
constexpr const char* storeDeclarations = R"(uniform int rivized_channels;
layout(std430) writeonly buffer rivized_Result
{
    float rivized_result[];
};
)";

constexpr const char* storeVoxel = R"(    if (!inside)
        return;
    vec4 value = rivized_value(texCoord);
    uint first = slabIndex * uint(rivized_channels);
    for (int c = 0; c < rivized_channels; ++c)
        rivized_result[first + uint(c)] = value[c];)";

// Every leaf goes to the GPU whole, however few voxels are evaluated: for a small part of the
// grid, making the textures costs more than the CPU takes for the part.
bool worthTextures(const VoxelRegion& region, const ImageDescriptor& d)
{
    return region.voxels() * 8 >= std::size_t(d.width) * std::size_t(d.height) * std::size_t(d.slices);
}

bool writableOnGpu(const ImageDescriptor& d)
{
    switch (d.pixelType)
    {
        case PixelType::Byte:
        case PixelType::UnsignedByte:
        case PixelType::Short:
        case PixelType::UnsignedShort:
        case PixelType::Float:
        case PixelType::HalfFloat: return d.channels >= 1 && d.channels <= 4 && d.numberOfElements() > 0;
        default: return false;
    }
}

template <class Predicate>
bool anyNode(const GlExprInterface& node, const Predicate& holds)
{
    if (holds(node))
        return true;
    const std::vector<const GlExprInterface*> children = node.children();
    return std::any_of(children.begin(), children.end(),
                       [&](const GlExprInterface* child) { return anyNode(*child, holds); });
}

bool onGpu(const SharedImage* image)
{
    return image && image->hasGl();
}

bool readsImageOnGpu(const GlExprInterface& expr)
{
    return anyNode(expr, [](const GlExprInterface& node) {
        const auto* leaf = dynamic_cast<const ArrayGlHost*>(&node);
        return leaf && onGpu(leaf->sharedImage());
    });
}

}    // namespace

bool GlExpressionEvaluator::accepts(const GlExprInterface& expr, const SharedImage* target)
{
    // The context last: a tree that stays on the CPU does not bring OpenGL up. The leaves are
    // walked only for a tree that follows its data to a target in memory.
    return sentToGpu(expr.exprInterface().deviceStrategy(), [&] { return onGpu(target) || readsImageOnGpu(expr); }) &&
           GL::Context::current();
}

bool GlExpressionEvaluator::coordinatesOnGrid(const GlExprInterface& expr, const Eigen::Vector3i& grid)
{
    return !anyNode(expr, [&](const GlExprInterface& node) {
        const auto* coordinates = dynamic_cast<const CoordinatesImpl*>(&node);
        return coordinates &&
               (coordinates->descriptors().empty() || coordinates->descriptors().front().dimensions() != grid);
    });
}

bool GlExpressionEvaluator::assign(SharedImage& target, bool raw, const GlExprInterface& expr)
{
    return assign(target, raw, expr, VoxelRegion::whole(target.descriptor().dimensions()));
}

bool GlExpressionEvaluator::assign(SharedImage& target, bool raw, const GlExprInterface& expr,
                                   const VoxelRegion& region)
{
    return accepts(expr, &target) && assignAccepted(target, raw, expr, region);
}

bool GlExpressionEvaluator::assignAccepted(SharedImage& target, bool raw, const GlExprInterface& expr,
                                           const VoxelRegion& region)
{
    const std::shared_ptr<MemImage> mem = target.sharedMem();
    if (!mem || !writableOnGpu(mem->descriptor()) || !canStoreGlValues(*mem) ||
        !coordinatesOnGrid(expr, mem->descriptor().dimensions()) || region.isEmpty() ||
        !region.fitsIn(mem->descriptor().dimensions()) || !worthTextures(region, mem->descriptor()))
        return false;
    const ImageDescriptor& d = mem->descriptor();
    const std::size_t sliceElements = std::size_t(region.size.x()) * std::size_t(region.size.y()) * std::size_t(d.channels);
    std::vector<float> values(region.voxels() * std::size_t(d.channels));
    const GlSlabs slabs{"rivized_Result", 1, sliceElements * sizeof(float)};
    const bool evaluated = runExpressionKernel(
        expr, storeDeclarations, storeVoxel, "Evaluating an image expression", d.dimensions(), region, slabs,
        [&](GL::Program& program) { program.setArgument("rivized_channels", d.channels); },
        [&](const GL::ShaderStorageBuffer& buffer, int first, int count) {
            return buffer.download(values.data() + std::size_t(first) * sliceElements,
                                   std::size_t(count) * sliceElements * sizeof(float));
        });
    if (!evaluated)
        return false;
    storeGlValues(values.data(), *mem, raw, region);
    // The result stays on the GPU as well, as a host's evaluation leaves it: the trees that read
    // it next and follow their data are evaluated there too, so that the steps of a computation
    // (a weight sum and the shares divided by it) share one device and its rounding.
    target.setDirtyMem();
    target.gl();
    return true;
}
}    // namespace Revududu::ImageMath::internal
