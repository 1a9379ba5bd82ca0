/*
 * Adds up an expression's voxels in two stages: the shader reduces each work group to one
 * four-component sum, and the CPU adds those sums into one total per channel. The shader text and
 * the C++ side share the buffer layout, so the group index, the size of a sum and the
 * four-component stride have to be changed together.
 */
#include "platform/imagemath/GlExpressionSum.h"

#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlExpressionEvaluator.h"
#include "platform/imagemath/GlExpressionRun.h"
#include "platform/imagemath/GlVoxelKernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
// One sum of four channels per work group.
constexpr std::size_t groupSumSize = 4 * sizeof(double);

std::string sumDeclarations()
{
    return "layout(std430) writeonly buffer rivized_GroupSums\n{\n    dvec4 rivized_groupSums[];\n};\n"
           "shared dvec4 rivized_values[" +
           std::to_string(GlVoxelKernel::groupSize) + "];\n";
}

// Every invocation stores its voxel's value (0.0 beyond the grid); the group then adds its
// values pairwise, halving the active invocations each step, and the first writes the sum.
std::string sumVoxels()
{
    // Both barriers matter: an invocation reads values that others wrote in the step before. For
    // 64 values the strides are 32, 16, 8, 4, 2 and 1, leaving the total in element 0. Work group
    // numbers restart at 0 with each dispatch, so every slab fills the buffer from its beginning.
    return "    uint local = gl_LocalInvocationIndex;\n"
           "    dvec4 value = dvec4(0.0);\n"
           "    if (inside)\n"
           "        value = dvec4(rivized_value(texCoord));\n"
           "    rivized_values[local] = value;\n"
           "    memoryBarrierShared();\n"
           "    barrier();\n"
           "    for (uint stride = " +
           std::to_string(GlVoxelKernel::groupSize / 2) +
           "u; stride > 0u; stride /= 2u)\n"
           "    {\n"
           "        if (local < stride)\n"
           "            rivized_values[local] += rivized_values[local + stride];\n"
           "        memoryBarrierShared();\n"
           "        barrier();\n"
           "    }\n"
           "    if (local == 0u)\n"
           "        rivized_groupSums[(gl_WorkGroupID.z * gl_NumWorkGroups.y + gl_WorkGroupID.y) * gl_NumWorkGroups.x +\n"
           "                          gl_WorkGroupID.x] = rivized_values[0];";
}

}    // namespace

bool GlExpressionSum::sum(const GlExprInterface& expr, Eigen::VectorXd& result)
{
    // A sum has no target: its leaves alone say where its data are.
    if (!GlExpressionEvaluator::accepts(expr, nullptr))
        return false;
    const ImageDescriptor d = expr.exprInterface().imgDesc();
    if (d.channels < 1 || d.channels > 4 || d.width <= 0 || d.height <= 0 || d.slices <= 0 ||
        !GlExpressionEvaluator::coordinatesOnGrid(expr, d.dimensions()))
        return false;
    const Eigen::Vector3i grid = d.dimensions();
    const Eigen::Vector3i layer = GlVoxelKernel::workGroups(grid, GlVoxelKernel::groupEdge);
    const std::size_t groupsPerLayer = std::size_t(layer[0]) * std::size_t(layer[1]);
    // A layer is one work group thick, so only the groups in x and y count towards its bytes: 3 by
    // 2 groups give 6 sums of 32 bytes, 192 in all.
    const GlSlabs slabs{"rivized_GroupSums", GlVoxelKernel::groupEdge, groupsPerLayer * groupSumSize};
    std::vector<double> groupSums;
    // Collected apart from result, so that a slab failing after others were added leaves the
    // caller's vector unchanged.
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(d.channels);
    // The group sums of each slab, added in order.
    const bool summed = runExpressionKernel(
        expr, sumDeclarations(), sumVoxels(), "Summing an image expression", grid, VoxelRegion::whole(grid), slabs,
        [](GL::Program&) {},
        [&](const GL::ShaderStorageBuffer& buffer, int, int count) {
            // Counted from this slab's slices, since the last slab can be shorter than the buffer
            // allows for.
            const std::size_t groups = groupsPerLayer * std::size_t(GlVoxelKernel::workGroups(grid, count)[2]);
            groupSums.resize(groups * 4);
            if (!buffer.download(groupSums.data(), groups * groupSumSize))
                return false;
            // Each group occupies four doubles whatever the channel count; with one channel,
            // elements 0, 4, 8 and so on are read.
            for (std::size_t g = 0; g < groups; ++g)
                for (int c = 0; c < d.channels; ++c)
                    sums[c] += groupSums[g * 4 + std::size_t(c)];
            return true;
        });
    if (!summed)
        return false;
    result = std::move(sums);
    return true;
}
}    // namespace Revududu::ImageMath::internal
