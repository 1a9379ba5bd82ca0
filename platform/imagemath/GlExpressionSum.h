#pragma once

#include <Eigen/Core>

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// The host's GPU sums of image expressions (behind ReductionWrapperGl::reduceGl), made of the
/// steps of the GPU evaluator (see GlExpressionEvaluator): the tree's code, a GlVoxelKernel
/// whose work groups add up their voxels' values, the leaves bound as textures, the constants'
/// uniforms, and the work groups' sums read back and added up.
class GlExpressionSum
{
public:
    /// Sums every channel of `expr` over all voxels of its layout (its imgDesc()) into
    /// `result`, one double per channel; true when it did. The values are computed in single
    /// precision, as an assignment computes them, and added in double precision: pairwise
    /// within each work group of 4×4×4 voxels (voxels beyond the grid add 0.0), then the
    /// groups' sums one after another from 0.0, in the order of the groups (x fastest, then y,
    /// then z). The same tree and images give the same bits on every run.
    ///
    /// Returns false with `result` untouched when it declines: GlExpressionEvaluator::accepts()
    /// is false for the tree without a target (its leaves' images alone decide where a tree
    /// that follows its data runs); the layout has no voxel, no channel or more than four
    /// channels; a leaf is not over a shared image with a memory copy of at most four channels;
    /// a coordinates leaf describes another grid; the program does not compile (reported); or
    /// OpenGL reports an error. The caller then sums on the CPU.
    static bool sum(const GlExprInterface& expr, Eigen::VectorXd& result);
};
}    // namespace Revududu::ImageMath::internal
