#pragma once

#include <cstdint>

namespace Revududu::ImageMath
{
/// How the GPU samples an image between voxel centres (OpenGL constants). The CPU path always
/// reads whole voxels and ignores it.
enum class MagFilter : std::int32_t
{
    Nearest = 0x2600,
    Linear = 0x2601,
};
}    // namespace Revududu::ImageMath
