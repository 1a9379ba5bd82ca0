#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/image/VoxelRegion.h"

#include <Eigen/Core>

#include <memory>
#include <string>

namespace Revududu::GL
{
class Program;
}

namespace Revududu::ImageMath::internal
{
struct GlExpressionCode;

/// A compute program that runs a piece of GLSL once for every voxel of a grid, after an
/// expression's functions: the wrapping and the dispatch of the host's GPU evaluations (an
/// assignment stores the value per voxel; a reduction adds the values of each work group).
///
/// The compute shader is, in order: the expression's functions (GlExpressionCode::functions()),
/// the caller's `declarations` (uniforms, buffer blocks, functions), and a main function that
/// runs the caller's `perVoxel` statements in every invocation of every work group, with
/// - `bool inside`: whether the invocation has a voxel of the run (work groups overhang the
///   run's edges; the others must not read the expression, and may take part in the group's
///   barriers, which need every invocation),
/// - `ivec3 voxel`: the voxel of the grid,
/// - `vec3 texCoord`: the texture coordinate of its centre ((voxel + 0.5) / grid size), where
///   rivized_value(texCoord) is the expression's value,
/// - `uint slabIndex`: the voxel's number within the run, x fastest, then y, then z (the element
///   index of a one-channel output of the run's voxels).
/// Work groups are 4×4×4 voxels (groupSize invocations), numbered x fastest, then y, then z. Identifiers beginning with "rivized_" are the kernel's.
///
/// Compiled programs are cached on the GL thread by their text (64 of them, the one used longest
/// ago making room); a text that does not compile is reported once and declined afterwards.
class GlVoxelKernel : Utils::NotCopyable
{
public:
    /// The edge of a work group in voxels, and its number of invocations.
    static constexpr int groupEdge = 4;
    static constexpr int groupSize = groupEdge * groupEdge * groupEdge;

    /// The kernel; null without GL on this thread or when its text does not compile.
    static std::unique_ptr<GlVoxelKernel> compile(const GlExpressionCode& code, const std::string& declarations,
                                                  const std::string& perVoxel);

    /// The compiled program, for the uniforms and buffers of the expression and the caller.
    GL::Program& program() const { return *m_program; }

    /// Runs the kernel over the slices firstSlice … firstSlice + sliceCount − 1 of a grid of
    /// `grid` voxels; false on a driver error.
    bool run(const Eigen::Vector3i& grid, int firstSlice, int sliceCount) const;
    /// Runs the kernel over the voxels of `run`, a region of a grid of `grid` voxels.
    bool run(const Eigen::Vector3i& grid, const VoxelRegion& run) const;
    /// The work groups of such a run.
    static Eigen::Vector3i workGroups(const Eigen::Vector3i& grid, int sliceCount);

private:
    explicit GlVoxelKernel(std::shared_ptr<GL::Program> program)
        : m_program(std::move(program))
    {
    }

    std::shared_ptr<GL::Program> m_program;
};
}    // namespace Revududu::ImageMath::internal
