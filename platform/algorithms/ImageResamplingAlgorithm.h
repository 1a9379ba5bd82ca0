#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;

/// Resamples every image of a set onto given grids: image i onto grid i, or onto the last grid
/// when there are fewer grids than images. The output image has exactly the grid's dimensions,
/// spacing and pose, and the input's channel count, intensity mapping (shift and scale) and
/// stored values; the grid's own pixel type and channel count are not read.
///
/// Each channel is interpolated trilinearly between the input's voxel centres. A point inside
/// the input's extent but beyond its outermost centres takes the edge values; a point outside
/// the extent stores 0.
///
/// Status 1 (with an error in the log) when the set or the grid list is empty or an image has
/// no voxels in memory of a known element type.
class ImageResamplingAlgorithm : public Algorithm
{
public:
    /// The set must outlive the algorithm; it is read, never changed.
    ImageResamplingAlgorithm(SharedImageSet& images, std::vector<ImageDescriptorWorld> grids);
    ~ImageResamplingAlgorithm() override;

    void compute() override;
    /// The resampled image set, after a successful compute.
    OwningDataList takeOutput() override;

    /// On: the output keeps the input's pixel type, each value stored as the image expression
    /// engine stores (nearest integer with halves away from zero, 32-bit saturation, 8 and 16
    /// bits keeping the low bits). Off: single-precision output.
    Parameter<bool> keepPixelType{"keepPixelType", false, this};

private:
    SharedImageSet& m_images;
    std::vector<ImageDescriptorWorld> m_grids;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
