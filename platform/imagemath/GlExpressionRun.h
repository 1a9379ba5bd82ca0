#pragma once

#include "platform/image/VoxelRegion.h"

#include <Eigen/Core>

#include <cstddef>
#include <functional>
#include <string>

namespace Revududu::GL
{
class Program;
class ShaderStorageBuffer;
}    // namespace Revududu::GL

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// How a run writes its results: into a buffer bound to the program's block `block`, layer by
/// layer of `layerSlices` slices, each layer writing `layerBytes` bytes. A run goes slab by
/// slab, each slab as many whole layers as fit in the budget (at least one).
struct GlSlabs
{
    const char* block = nullptr;
    int layerSlices = 1;
    std::size_t layerBytes = 0;
};

/// The steps that every GPU evaluation of a tree takes (see GlExpressionEvaluator), for a tree
/// that accepts() has taken: the tree's code (GlExpressionCode), the GlVoxelKernel of the
/// caller's `declarations` and `perVoxel` statements, the leaves bound as textures
/// (GlLeafTextures), the tree's uniforms and the caller's (`setUniforms`), and the kernel run
/// over the voxels of `region` of a grid of `grid` voxels slab by slab (see GlSlabs), at most
/// 32 MiB of results a slab: after each, read(buffer, first, count) takes the results of the
/// slices first … first + count − 1 of the region from the buffer.
///
/// OpenGL errors are taken off the queue before ("Before " and the activity) and after (the
/// `activity`, "Evaluating an image expression" say), so none reaches later work. False when
/// the program does not compile (reported), a leaf cannot be bound, read() fails or OpenGL
/// reports an error.
bool runExpressionKernel(const GlExprInterface& expr, const std::string& declarations, const std::string& perVoxel,
                         const std::string& activity, const Eigen::Vector3i& grid, const VoxelRegion& region,
                         const GlSlabs& slabs, const std::function<void(GL::Program&)>& setUniforms,
                         const std::function<bool(const GL::ShaderStorageBuffer&, int first, int count)>& read);
}    // namespace Revududu::ImageMath::internal
