#pragma once

#include "platform/image/PixelType.h"

#include <Eigen/Core>

#include <cstddef>

namespace Revududu
{
/// The layout of an image: element type, voxel grid, channels per voxel, voxel size and the
/// mapping between stored values and the values they stand for.
///
/// Element (x, y, z, c) of an image lies at the flat index z·(W·H·C) + (y·W + x)·C + c: the
/// channels of a voxel are neighbours, then x runs fastest, then y, then z.
///
/// Intensity mapping: a stored value s stands for s / scale − shift, and a value v is stored as
/// (v + shift) · scale.
struct ImageDescriptor
{
    ImageDescriptor() = default;
    ImageDescriptor(PixelType type, const Eigen::Vector3i& dimensions, int channelCount = 1);

    PixelType pixelType = PixelType::Float;
    int width = 0;
    int height = 0;
    int slices = 0;
    int channels = 1;
    /// Voxel size along x, y and z, in mm when isMetric is set.
    Eigen::Vector3d spacing = Eigen::Vector3d::Ones();
    bool isMetric = false;
    double shift = 0.0;
    double scale = 1.0;

    Eigen::Vector3i dimensions() const { return {width, height, slices}; }
    void setDimensions(const Eigen::Vector3i& dimensions, int channelCount);
    void setSpacing(const Eigen::Vector3d& voxelSize, bool metric);

    /// 2 for a single slice, else 3.
    int dimension() const { return slices == 1 ? 2 : 3; }
    /// Size of the grid, dimensions times spacing (mm when metric).
    Eigen::Vector3d extent() const;
    /// Voxels times channels; 0 when any of them is not positive.
    std::size_t numberOfElements() const;
    /// Elements of one slice, W·H·C; 0 when any of them is not positive.
    std::size_t sliceElements() const;

    bool operator==(const ImageDescriptor&) const = default;
};
}    // namespace Revududu
