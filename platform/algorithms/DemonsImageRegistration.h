#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/algorithms/DisplacementField.h"
#include "platform/algorithms/DemonsForce.h"
#include "platform/algorithms/SampledVolume.h"
#include "platform/core/Parameter.h"

#include <memory>
#include <optional>
#include <vector>

namespace Revududu
{
class GlDenseDeformation;
class SharedImage;
class SharedImageSet;

/// Deformable registration of two image sets by multi-channel demons: a dense displacement
/// field u such that second(x + u(x)) ≈ first(x) for every image pair (first image i, second
/// image i) and all their channels at once.
///
/// The field is the dense deformation attached to the second set's current image (index −1):
/// a GlDenseDeformation whose displacement image holds three single-precision channels (world
/// mm), at least. Its grid is the field's grid; when the image carries no deformation, one is
/// made on the grid of that image and attached after a successful run. With
/// `startFromAttachedField` the run starts from the attached field and adds its correction to
/// it; otherwise it starts from zero. The field is sampled as GlDenseDeformation does, so it is
/// the pull-back image field of the second set: the first set's images, resampled through it
/// from the second set's, are what the registration matched.
///
/// Each iteration moves each voxel x of the field grid by
///
///     δ(x) = W(x) · Σ w_i (f_i − m_i) g_i / (Σ w_i |g_i|² + (α/h)² Σ w_i (f_i − m_i)²)
///
/// summed over the pairs i and their channels that have values at x in both images: f_i the
/// first image, m_i the second warped by the current field, g_i a gradient (per mm, world axes)
/// by `forceMode`, w_i the pair's entry in `imageWeights`, W(x) the weight image (0 outside it;
/// 1 everywhere without one), h the level's mean voxel size. One iteration moves no voxel by
/// more than W(x) · h/(2α): α is per voxel. The diffusive smoothing weighs each voxel by W(x), so
/// that the field of the weighty region settles where its images match instead of being held
/// back by the barely moving field around it. See DemonsLevel for the iteration.
///
/// Levels: level 1 is the field's grid, and each further level halves the voxel count along
/// each axis over the same extent, the images smoothed by a Gaussian of 0.5·√(f² − 1) times
/// the field's mean voxel size at reduction f. The run goes from level `numLevels` (without a
/// value: as many as keep 16 voxels along the shortest axis, at most 3) down to `minLevel`,
/// `iterationsPerLevel` iterations each; a correction found on a coarser level is interpolated
/// onto the field grid.
///
/// The images are read as the values they stand for (intensity mapping applied); they are
/// never changed. Status 1, an error in the log and the attached deformation left as it was,
/// when a set is missing or empty, the sets differ in image count or an image pair in channel
/// count, an image has no voxels in memory of a known type, a setting is out of range, the
/// weights do not match the images, the second set's deformation is not a dense deformation of
/// three single-precision channels, the images do not overlap on the field grid, the field is
/// not finite, or the run is cancelled. The run reports one step per iteration, over all levels,
/// as a task "Demons registration" on its progress sink, and polls it for cancellation before
/// each iteration. Every run records its configuration in the host
/// journal (registry "DemonsImageRegistration": the settings that hold a value as compact JSON,
/// with "startFromAttachedField" and "weightImage" saying whether there is one).
class DemonsImageRegistration : public Algorithm
{
public:
    enum class Regularisation : int
    {
        None = 0,
        SmoothUpdate = 1,           ///< fluid: the update is smoothed before it is applied
        SmoothUpdateAndField = 2,   ///< fluid and diffusive
        SmoothField = 3,            ///< diffusive: the correction is smoothed after each update
    };
    enum class IntensityNormalisation : int
    {
        None = 0,
        Standardise = 1,    ///< every channel of every image to zero mean and unit variance
    };
    enum class BorderRule : int
    {
        ZeroAtBorder = 0,   ///< the outermost voxels of the field grid keep their start value (on every level)
        Free = 1,
    };

    /// The sets must outlive the algorithm. The first is read, never changed; the second gets
    /// the deformation.
    DemonsImageRegistration(SharedImageSet* first, SharedImageSet* second, bool startFromAttachedField);
    ~DemonsImageRegistration() override;

    void compute() override;

    /// The dense deformation the last successful compute wrote (attached to the second set's
    /// current image), or null.
    GlDenseDeformation* deformation() const { return m_deformation.get(); }

    /// A weight per voxel of the field grid, read from channel 0 of the image through its pose;
    /// 0 beyond its extent. Null: a weight of 1 everywhere. The image is kept alive.
    void setWeightImage(std::shared_ptr<const SharedImage> image) { m_weightImage = std::move(image); }

    Parameter<std::optional<int>> numLevels{"numLevels", std::nullopt, this};
    Parameter<int> minLevel{"minLevel", 1, this};
    // The settings the host declares in this order; callers written against the host set them
    // by position.
    Parameter<DemonsForce> forceMode{"forceMode", DemonsForce::Symmetric, this};
    Parameter<Regularisation> regularisation{"regularisation", Regularisation::SmoothUpdateAndField, this};
    Parameter<double> alpha{"alpha", 1.0, this};
    Parameter<IntensityNormalisation> intensityNormalisation{"intensityNormalisation", IntensityNormalisation::None, this};
    Parameter<BorderRule> borderRule{"borderRule", BorderRule::ZeroAtBorder, this};
    Parameter<bool> diffeomorphicUpdate{"diffeomorphicUpdate", false, this};
    Parameter<int> iterationsPerLevel{"iterationsPerLevel", 10, this};
    /// One weight per image pair, finite and not negative; empty: 1 for each.
    Parameter<std::vector<double>> imageWeights{"imageWeights", {}, this};

    /// The images of one pair, as the registration reads them.
    struct ImagePair
    {
        SampledVolume first;
        SampledVolume second;
    };

private:
    void recordConfiguration() const;
    /// False, with an error in the log, when a setting is out of its range.
    bool settingsHoldMeanings() const;
    /// The correction to `start` on the field grid, level by level, reported as one step per
    /// iteration; none after logging why not.
    std::optional<DisplacementField> correctionOnLevels(const std::vector<ImagePair>& pairs,
                                                        const SampledVolume* weightVolume, const FieldGrid& grid,
                                                        const DisplacementField& start) const;

    SharedImageSet* m_first;
    SharedImageSet* m_second;
    bool m_startFromAttachedField;
    std::shared_ptr<const SharedImage> m_weightImage;
    std::shared_ptr<GlDenseDeformation> m_deformation;
};
}    // namespace Revududu
