#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/image/ImageDescriptor.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>

namespace Revududu
{
class NiftiInput;
class NiftiOutput;
class SharedImageSet;

/// How an image set maps onto a NIfTI-1 image and back (see NiftiIoAlgorithm): one grid, its
/// element type and intensity mapping, frames in the 4th dimension, channels in the 5th (or,
/// read from a colour file, within each voxel), and the placement in the world.
struct NiftiLayout
{
    ImageDescriptor descriptor;
    int frames = 1;
    int channels = 1;
    /// Whether the file holds the channels of a voxel side by side (RGB24, RGBA32), as the host
    /// does, rather than in the 5th dimension.
    bool channelsInVoxel = false;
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

    /// Writes the voxels of the set's frames in NIfTI order (x fastest, then y, z, frame,
    /// channel), a piece at a time; false when writing fails.
    bool writeVoxels(const SharedImageSet& set, NiftiOutput& output) const;
    /// A set of `frames` zero-filled images; throws std::bad_alloc when they do not fit in memory.
    std::unique_ptr<SharedImageSet> zeroedImageSet() const;
    /// Reads the voxels of a set made by zeroedImageSet() from `input`, in NIfTI order and of the
    /// file's byte order; false when the data end first.
    bool readVoxels(NiftiInput& input, SharedImageSet& set, bool swapped) const;
};
}    // namespace Revududu
