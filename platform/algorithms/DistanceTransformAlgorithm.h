#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;

/// The signed Euclidean distance transform of a segmentation: for every image of the set, a
/// single-precision image on the same grid and pose holding, in millimetres, the distance of
/// each voxel centre to the segmented object, positive outside and negative inside.
///
/// The object is the set of voxels whose channel 0 is non-zero (NaN counts as background). A
/// background voxel holds its exact Euclidean distance (anisotropic spacing included) to the
/// centre of the nearest object voxel, an object voxel minus its distance to the centre of the
/// nearest background voxel, each less half the smallest spacing: voxels on either side of the
/// boundary along the finest axis read ±half a voxel, and the zero level lies half way between
/// the centres of neighbouring object and background voxels. A binary segmentation places its
/// boundary only to within a voxel: against the smooth surface it was made from, a value may be
/// off by up to half the largest plus half the smallest spacing.
///
/// Status 1 (with an error in the log) when the set is empty, an image has no memory copy or no
/// voxels, holds no object or no background voxel (the signed distance is then undefined), or
/// a setting holds a value other than the named ones.
class DistanceTransformAlgorithm : public Algorithm
{
public:
    /// What is computed: only the signed distance in millimetres.
    enum class DistanceMode : int
    {
        SignedMillimetres = 3,
    };
    /// Which voxels make up the object: only the voxels whose channel 0 is non-zero.
    enum class ObjectDefinition : int
    {
        NonZero = 1,
    };

    /// The set must outlive the algorithm; it is read, never changed.
    explicit DistanceTransformAlgorithm(SharedImageSet& segmentation);
    ~DistanceTransformAlgorithm() override;

    void compute() override;
    /// The image set of distance images (one per input image), after a successful compute.
    OwningDataList takeOutput() override;

    Parameter<DistanceMode> distanceMode{"distanceMode", DistanceMode::SignedMillimetres, this};
    Parameter<ObjectDefinition> objectDefinition{"objectDefinition", ObjectDefinition::NonZero, this};

private:
    SharedImageSet& m_segmentation;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
