#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Revududu::MemoryBudget
{
/// The most voxels a grid made from an algorithm's parameters (a spacing, a margin) may hold:
/// 2^27, a cube of 512 voxels a side, half a gibibyte of single floats. Anatomy is measured in
/// millimetres: such a grid spans a whole CT at 1 mm, or a vertebra at a tenth of that; a finer
/// one is a slip of a digit, and would take minutes before it failed for want of memory.
constexpr double maxParameterGridVoxels = double(std::uint64_t(1) << 27);

/// Bytes this process may still take: the smaller of the machine's physical memory and what
/// the limits on its address space and data (ulimit -v, -d) leave beside what it holds already.
double availableBytes();

/// Why `bytes` cannot be had ("5.1 GiB, more than the 3.0 GiB this process can still take"),
/// or none when they can.
std::optional<std::string> beyondMemory(double bytes);

/// Why a grid of `voxels` (per axis; not finite when the parameter leaves it unbounded) cannot
/// be made, in one line: `cause` (the parameter and its value: "\"resolution\" 0.05 mm")
/// implies it for `what` ("the smoothing grid of mesh m"), and it holds more than
/// maxParameterGridVoxels or needs more memory at `bytesPerVoxel` than there is. None when the
/// grid can be made.
std::optional<std::string> gridRefusal(std::string_view cause, std::string_view what, const Eigen::Vector3d& voxels,
                                       double bytesPerVoxel);
}    // namespace Revududu::MemoryBudget
