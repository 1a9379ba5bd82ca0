#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;

/// Dense image descriptors for descriptor-based registration.
///
/// The host computes these with a learned network; no trained network can exist in the stand-in
/// host, so this is a deterministic hand-made descriptor in its place, NOT the learned one: the
/// registrations that use it work, but nothing may be concluded about the learned descriptor's
/// quality from it.
///
/// For every image of the set (channel 0, the values the stored ones stand for) a
/// single-precision image on its grid and pose with four channels:
/// 0. the intensity smoothed by a Gaussian of σ = 1 mm;
/// 1. the magnitude of that smoothed intensity's gradient (per mm; central differences,
///    one-sided at the border);
/// 2. the Laplacian of the intensity smoothed by a Gaussian of σ = 2 mm (second differences
///    per mm², the border value repeating beyond the border);
/// 3. the standard deviation of the intensity over the 5×5×5 voxels around each voxel (those
///    inside the grid).
/// Each channel is then shifted and scaled to zero mean and unit variance over the image; a
/// channel without variance becomes 0. So a·I + b with a > 0 gives the descriptors of I.
/// Smoothing repeats the border value beyond the border. Axes of one voxel contribute no
/// derivative.
///
/// The output set is a copy of the input without its images (properties, selection, ...) that
/// holds the descriptor images. Status 1 (with an error in the log), and no output, when the
/// set holds no image, or an image has no voxels in memory of a known element type, a spacing
/// that is not positive and finite, or a value that is not finite.
class DISAFeaturesAlgorithm : public Algorithm
{
public:
    static constexpr int channelCount = 4;

    /// The set must outlive the algorithm; it is read, never changed.
    explicit DISAFeaturesAlgorithm(SharedImageSet& images);
    ~DISAFeaturesAlgorithm() override;

    void compute() override;
    /// The descriptor set of the last compute.
    OwningDataList takeOutput() override;

private:
    SharedImageSet& m_images;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
