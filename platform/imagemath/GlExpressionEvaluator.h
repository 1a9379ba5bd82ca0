#pragma once

#include "platform/image/VoxelRegion.h"

#include <Eigen/Core>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// The host's GPU evaluator of image expressions (behind ArrayGl::assignGl), built from the
/// steps that every GPU evaluation takes and that reductions take too:
/// 1. accepts(): whether the tree goes to the GPU at all (OpenGL on this thread, and its device
///    strategy and the location of its data send it there);
/// 2. GlExpressionCode: the naming pass, the declarations and the value's text;
/// 3. GlVoxelKernel: the compute shader around them (cached by text) and its dispatch;
/// 4. GlLeafTextures: the leaves' images as textures, bound to the leaves' samplers;
/// 5. the tree's setArguments(program, {}, ""): the constants' uniforms;
/// 6. GlResultStore: the values read back, stored as the CPU path stores them (an assignment
///    then refreshes the target's GPU copy from them).
/// Steps 2 to 5, the run slab by slab and the OpenGL error checks are runExpressionKernel's,
/// which sums share.
class GlExpressionEvaluator
{
public:
    /// Whether `expr` goes to the GPU, decided before any work. Never without OpenGL on the
    /// calling thread (see GL::Context: other threads, RIVIZED_GL=0, no EGL display or 4.4
    /// context). Otherwise the tree's device strategy decides by the one rule (sentToGpu):
    /// CpuOnly never; PreferGpu wherever its data lie; FollowData where its data already are on
    /// the GPU, that is when `target` (the image an assignment writes; null for a reduction) or
    /// an image that one of its leaves reads has a GPU copy (SharedImage::hasGl). Images held
    /// only in memory are then computed on the CPU instead of travelling to the GPU and back;
    /// and since an evaluation leaves its target on the GPU (see assign), trees that read a GPU
    /// result follow it there. (Image-set assignments apply the rule per frame with the frame
    /// image's GPU copy before they offer it.)
    static bool accepts(const GlExprInterface& expr, const SharedImage* target);

    /// True when every coordinates leaf of `expr` describes a grid of `grid` voxels: the CPU
    /// gives coordinates leaves the evaluated voxel's coordinates, the GPU computes them from
    /// the voxel's texture coordinate, which is the same voxel only on the leaf's own grid.
    static bool coordinatesOnGrid(const GlExprInterface& expr, const Eigen::Vector3i& grid);

    /// Evaluates `expr` on the GPU into every element of `target`'s memory copy, stored as the
    /// CPU path stores them (mapped by the target's shift and scale unless `raw`, rounded,
    /// saturated or wrapped for its element type), and then announces the memory copy changed
    /// (setDirtyMem) and brings the target's GPU copy up to date from it (making one where
    /// there was none): both copies hold the result. Values are computed in single precision.
    ///
    /// Returns false, with nothing written, when it declines: accepts(expr, &target) is false;
    /// the target has no memory copy, no elements, more than four channels, or an element type
    /// a float cannot carry exactly enough (32-bit integers, double); a leaf is not over a
    /// shared image with a memory copy of at most four channels; a coordinates leaf describes
    /// another grid; the program does not compile (reported); or OpenGL reports an error. The
    /// caller's CPU path then produces the result.
    static bool assign(SharedImage& target, bool raw, const GlExprInterface& expr);
    /// The same into the voxels of `region` of the target only (all their channels); the
    /// other elements are left as they are. Declines also for an empty region, one that does
    /// not lie within the target's grid, and one of less than an eighth of the grid's voxels:
    /// the leaves still go to the GPU whole, which then costs more than the CPU's work.
    static bool assign(SharedImage& target, bool raw, const GlExprInterface& expr, const VoxelRegion& region);
    /// The same for a tree that accepts(expr, &target) has taken already, which is not asked
    /// again: a caller that decided where a tree runs evaluates it on that decision.
    static bool assignAccepted(SharedImage& target, bool raw, const GlExprInterface& expr, const VoxelRegion& region);
};
}    // namespace Revududu::ImageMath::internal
