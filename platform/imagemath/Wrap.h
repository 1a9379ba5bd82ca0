#pragma once

#include <cstdint>

namespace Revududu::ImageMath
{
/// What the GPU reads outside an image (OpenGL constants): the nearest edge voxel, or the
/// leaf's border colour. The CPU path ignores it.
enum class Wrap : std::int32_t
{
    ClampToEdge = 0x812F,
    ClampToBorder = 0x812D,
};
}    // namespace Revududu::ImageMath
