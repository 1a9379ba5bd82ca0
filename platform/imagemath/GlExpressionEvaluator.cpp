#include "platform/imagemath/GlExpressionEvaluator.h"

#include "platform/gl/Context.h"
#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/image/SharedImage.h"
#include "platform/imagemath/ArrayGlHost.h"
#include "platform/imagemath/CoordinatesImpl.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlExpressionCode.h"
#include "platform/imagemath/GlLeafTextures.h"
#include "platform/imagemath/GlResultStore.h"
#include "platform/imagemath/GlVoxelKernel.h"

#include <algorithm>
#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
// A run writes at most this many bytes of results; larger targets run slab by slab.
constexpr std::size_t slabBytes = std::size_t(32) << 20;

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

// Every slice of the region, slab by slab, into `values` (one float per element of the
// region, x fastest).
bool evaluate(const GlVoxelKernel& kernel, const ImageDescriptor& d, const VoxelRegion& region,
              std::vector<float>& values)
{
    const std::size_t sliceElements = std::size_t(region.size.x()) * std::size_t(region.size.y()) * std::size_t(d.channels);
    const int slices = region.size.z();
    const int slicesPerRun = int(std::clamp<std::size_t>(slabBytes / (sliceElements * sizeof(float)), 1, std::size_t(slices)));
    GL::ShaderStorageBuffer result(GL::BufferUsage::StreamRead);
    if (!result.allocate(std::size_t(slicesPerRun) * sliceElements * sizeof(float)) ||
        !result.bindToBlock(kernel.program(), "rivized_Result"))
        return false;
    kernel.program().setArgument("rivized_channels", d.channels);
    for (int first = 0; first < slices; first += slicesPerRun)
    {
        const int count = std::min(slicesPerRun, slices - first);
        const std::size_t elements = std::size_t(count) * sliceElements;
        VoxelRegion run = region;
        run.first.z() += first;
        run.size.z() = count;
        if (!kernel.run(d.dimensions(), run) ||
            !result.download(values.data() + std::size_t(first) * sliceElements, elements * sizeof(float)))
            return false;
    }
    return true;
}
}    // namespace

bool GlExpressionEvaluator::accepts(const GlExprInterface& expr, const SharedImage* target)
{
    // The context last: a tree that stays on the CPU does not bring OpenGL up.
    const DeviceStrategy strategy = expr.exprInterface().deviceStrategy();
    const bool sent = strategy == DeviceStrategy::PreferGpu ||
                      (strategy == DeviceStrategy::FollowData && (onGpu(target) || readsImageOnGpu(expr)));
    return sent && GL::Context::current();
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
    if (!accepts(expr, &target))
        return false;
    const std::shared_ptr<MemImage> mem = target.sharedMem();
    if (!mem || !writableOnGpu(mem->descriptor()) || !canStoreGlValues(*mem) ||
        !coordinatesOnGrid(expr, mem->descriptor().dimensions()) || region.isEmpty() ||
        !region.fitsIn(mem->descriptor().dimensions()) || !worthTextures(region, mem->descriptor()))
        return false;
    GL::Context& context = *GL::Context::current();
    context.checkErrors("Before evaluating an image expression");

    const GlExpressionCode code(expr);
    const std::unique_ptr<GlVoxelKernel> kernel = GlVoxelKernel::compile(code, storeDeclarations, storeVoxel);
    if (!kernel)
        return false;
    GlLeafTextures textures;
    std::vector<float> values(region.voxels() * std::size_t(mem->descriptor().channels));
    bool evaluated = textures.bind(expr, kernel->program());
    if (evaluated)
    {
        expr.setArguments(kernel->program(), {}, "");
        evaluated = evaluate(*kernel, mem->descriptor(), region, values);
    }
    if (!context.checkErrors("Evaluating an image expression") || !evaluated)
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
