#pragma once

#include "platform/image/ImageDescriptor.h"

#include <Eigen/Core>

namespace Revududu
{
/// An image layout placed in the world: the descriptor plus the matrix from the image's
/// centred millimetre coordinates to world millimetres.
///
/// Centred coordinates put voxel index i of an axis with N voxels and spacing s at
/// s·(i − N/2 + 0.5): the grid is centred on the origin and every index names a voxel centre.
struct ImageDescriptorWorld : ImageDescriptor
{
    ImageDescriptorWorld() = default;
    ImageDescriptorWorld(const ImageDescriptor& descriptor, const Eigen::Matrix4d& matrixToWorld);

    /// Centred mm to world mm (the inverse of an image's world-to-image matrix).
    Eigen::Matrix4d matrixToWorld = Eigen::Matrix4d::Identity();

    /// Voxel index (x, y, z, 1) to world mm: matrixToWorld · diag(spacing, 1) · T(0.5 − dims/2).
    Eigen::Matrix4d pixelToWorldMatrix() const;
    /// World mm to (fractional) voxel index; the inverse of pixelToWorldMatrix().
    Eigen::Matrix4d worldToPixelMatrix() const;

    /// Whether both lay their voxels at the same world places: the same dimensions, and
    /// spacings and matrices to world equal element by element within 1e-6 (mm for
    /// translations and spacings). Pixel type, channels, shift and scale do not matter.
    bool isSpatiallyCompatible(const ImageDescriptorWorld& other) const;
};
}    // namespace Revududu
