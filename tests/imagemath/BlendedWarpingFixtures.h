#pragma once

#include "platform/image/SharedImage.h"

#include <Eigen/Core>

// Small grids for the steps of the blended warp.
namespace Revududu::Testing
{
/// The background weight the steps of the blend are checked with.
inline constexpr double backgroundWeight = 1.0 / (20.0 * 20.0 * 20.0);

/// Places `image` (spacing 1) so that its voxel v lies on voxel v + offset of a grid of
/// dimensions `dims` (spacing 1, centred at the origin).
inline void placeAt(SharedImage& image, const Eigen::Vector3i& offset, const Eigen::Vector3i& dims)
{
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = offset.cast<double>() + 0.5 * (image.descriptor().dimensions() - dims).cast<double>();
    image.setMatrixToWorld(toWorld);
}
}    // namespace Revududu::Testing
