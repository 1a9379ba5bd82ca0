#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/image/ImageDescriptor.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>

namespace Revududu
{
class SharedImageSet;

/// How an image set maps onto a NIfTI-1 image and back (see NiftiIoAlgorithm): one grid, its
/// element type and intensity mapping, frames in the 4th dimension, channels in the 5th, and
/// the placement in the world.
struct NiftiLayout
{
    ImageDescriptor descriptor;
    int frames = 1;
    int channels = 1;
    /// The NIfTI datatype code of the elements.
    int datatype = 0;
    /// World to image, the same for every frame.
    Eigen::Matrix4d matrixFromWorld = Eigen::Matrix4d::Identity();

    /// The layout of a set to write; "" on success, else why NIfTI cannot hold the set.
    static std::string of(const SharedImageSet& set, NiftiLayout& layout);
    /// The layout of a header's dimensions (dims[0] the count, then the sizes) and datatype;
    /// "" on success, else why it is not read.
    static std::string fromHeader(const int dims[8], int datatype, NiftiLayout& layout);

    /// Bytes of all voxels of all frames and channels (no overflow: checked when made).
    std::uint64_t voxelBytes() const;
    /// Voxel index to RAS mm: diag(−1, −1, 1, 1) · pixelToWorldMatrix().
    Eigen::Matrix4d rasAffine() const;
    /// Takes spacing and matrix from an affine of voxel index to RAS mm; "" on success.
    std::string placeFromRasAffine(const Eigen::Matrix4d& affine);
    /// Takes the intensity mapping from the NIfTI scaling (a slope of 0 means none).
    void setIntensityMapping(float slope, float intercept);

    /// The voxels of the set's frames in NIfTI order: x fastest, then y, z, frame, channel.
    ByteBuffer niftiOrderedVoxels(const SharedImageSet& set) const;
    /// A set of `frames` images from voxels in NIfTI order.
    std::unique_ptr<SharedImageSet> imageSet(const std::uint8_t* voxels) const;
};
}    // namespace Revududu
