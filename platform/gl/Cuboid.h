#pragma once

#include <Eigen/Core>

namespace Revududu::GL
{
/// A box of texels of a 3-D texture: its first texel and its size in texels. A cuboid of size
/// zero (the default) stands for the whole texture.
struct Cuboid
{
    Eigen::Vector3i offset = Eigen::Vector3i::Zero();
    Eigen::Vector3i size = Eigen::Vector3i::Zero();
};
}    // namespace Revududu::GL
