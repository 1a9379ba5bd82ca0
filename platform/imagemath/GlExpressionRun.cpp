/*
 * Runs an expression's compute kernel over a region and hands the results back in portions through
 * the caller's read function. The outer function prepares the program, textures and uniforms once;
 * the slab loop then reuses them, together with a single result buffer, for each dispatch. A
 * failure in any step ends the run, and results already passed to read are not taken back.
 */
#include "platform/imagemath/GlExpressionRun.h"

#include "platform/gl/Context.h"
#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlExpressionCode.h"
#include "platform/imagemath/GlLeafTextures.h"
#include "platform/imagemath/GlVoxelKernel.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace Revududu::ImageMath::internal
{
namespace
{
// A slab writes at most this many bytes of results; larger runs go slab by slab.
constexpr std::size_t slabBytes = std::size_t(32) << 20;

bool runSlabs(const GlVoxelKernel& kernel, const Eigen::Vector3i& grid, const VoxelRegion& region,
              const GlSlabs& slabs, const std::function<bool(const GL::ShaderStorageBuffer&, int, int)>& read)
{
    const int slices = region.size.z();
    const int layers = (slices + slabs.layerSlices - 1) / slabs.layerSlices;
    // A layer larger than the budget divides to 0 and is raised to 1; the upper bound keeps the
    // buffer no larger than the region needs. It must be at least 1, so the region needs a slice.
    // With one-slice layers of 1 MiB, 100 slices run as 32, 32, 32 and 4.
    const int layersPerSlab =
        int(std::clamp<std::size_t>(slabBytes / std::max<std::size_t>(slabs.layerBytes, 1), 1, std::size_t(layers)));
    const int slicesPerSlab = layersPerSlab * slabs.layerSlices;
    GL::ShaderStorageBuffer buffer(GL::BufferUsage::StreamRead);
    if (!buffer.allocate(std::size_t(layersPerSlab) * slabs.layerBytes) ||
        !buffer.bindToBlock(kernel.program(), slabs.block))
        return false;
    for (int first = 0; first < slices; first += slicesPerSlab)
    {
        const int count = std::min(slicesPerSlab, slices - first);
        VoxelRegion slab = region;
        slab.first.z() += first;
        slab.size.z() = count;
        // The results must be read before the next pass, which writes over the same buffer.
        if (!kernel.run(grid, slab) || !read(buffer, first, count))
            return false;
    }
    return true;
}
}    // namespace

bool runExpressionKernel(const GlExprInterface& expr, const std::string& declarations, const std::string& perVoxel,
                         const std::string& activity, const Eigen::Vector3i& grid, const VoxelRegion& region,
                         const GlSlabs& slabs, const std::function<void(GL::Program&)>& setUniforms,
                         const std::function<bool(const GL::ShaderStorageBuffer&, int first, int count)>& read)
{
    GL::Context* context = GL::Context::current();
    if (!context || activity.empty())
        return false;
    std::string before = activity;
    before[0] = char(std::tolower(static_cast<unsigned char>(before[0])));
    context->checkErrors("Before " + before);

    const GlExpressionCode code(expr);
    const std::unique_ptr<GlVoxelKernel> kernel = GlVoxelKernel::compile(code, declarations, perVoxel);
    if (!kernel)
        return false;
    GlLeafTextures textures;
    bool ran = textures.bind(expr, kernel->program());
    if (ran)
    {
        expr.setArguments(kernel->program(), {}, "");
        setUniforms(kernel->program());
        ran = runSlabs(*kernel, grid, region, slabs, read);
    }
    // The error check stands first so that it also runs when ran is false; the other way round, &&
    // would skip it and leave errors queued.
    return context->checkErrors(activity) && ran;
}
}    // namespace Revududu::ImageMath::internal
