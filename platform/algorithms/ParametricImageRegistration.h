#pragma once

#include "platform/algo/Algorithm.h"

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace Revududu
{
class ImagePyramid;
class SharedImage;
class SharedImageSet;
class SimilarityMeasure;

/// Linear registration of a moving image set onto a fixed one: the world motion of the moving
/// images (rigid, or affine) that best matches the moving image to the fixed image.
///
/// The first image of each set is registered. The motion is searched about the fixed image's
/// centre with NLopt's BOBYQA (derivative-free, trust region) over six scaled numbers when
/// rigid or twelve when affine (AffineParameterization), coarse to fine over a pyramid of
/// `levels` resolutions. The cost compares the fixed image's voxels with the moving image
/// sampled trilinearly at them, over the voxels where both exist: the normalised
/// cross-correlation by default, or the measure setSimilarityMeasure() chose.
///
/// Voxels are weighed: a fixed voxel counts with the product of the fixed weight image at its
/// centre, the moving weight image where the voxel falls in it while it follows the moving
/// image (its pose relative to the moving image kept as it was at setWeights()), and 0/1 by
/// the fixed image's mask (SharedImageSet::mask of image 0), when each is given; a weight image
/// gives 0 beyond the box of its voxel centres.
///
/// The search starts from the images' current poses. On success compute() moves every moving
/// image by the motion found (its matrix to world becomes motion · matrix to world) and sets
/// the status to Success. It sets Error, logs why and leaves every matrix as it was for an
/// empty image, images that do not overlap, a result that is not finite, or a cancelled run.
/// Running out of memory throws std::bad_alloc, with every matrix as it was.
///
/// The run reports one step per pyramid level as a task "Image registration" on its progress
/// sink and polls it for cancellation at every evaluation of the cost.
///
/// Neither set is owned; both must outlive compute().
class ParametricImageRegistration : public Algorithm
{
public:
    /// Pyramid levels, each half the size of the one before.
    static constexpr int levels = 3;

    ParametricImageRegistration(SharedImageSet* fixed, SharedImageSet* moving);
    ~ParametricImageRegistration() override;

    /// Twelve degrees of freedom (rotation, translation, scaling, shear) instead of six.
    void setAffine(bool affine) { m_affine = affine; }
    bool isAffine() const { return m_affine; }

    /// The measure of a SimilarityMeasureFactory code; false, with the measure unchanged, for
    /// a code without one.
    bool setSimilarityMeasure(int mode);
    int similarityMeasure() const { return m_measureMode; }

    /// Weight images of the fixed and the moving side (channel 0, read through their poses);
    /// null for none. They are kept alive.
    void setWeights(std::shared_ptr<const SharedImage> fixed, std::shared_ptr<const SharedImage> moving);
    const SharedImage* fixedWeight() const { return m_fixedWeight.get(); }
    const SharedImage* movingWeight() const { return m_movingWeight.get(); }

    void compute() override;

    /// The world motion the last successful compute() applied; the identity before.
    const Eigen::Matrix4d& motion() const { return m_motion; }

private:
    struct LevelSearch;

    /// Refines the search's motion by comparing the images at one pyramid level.
    void refine(const ImagePyramid& fixed, const ImagePyramid& moving, int level, LevelSearch& search) const;

    SharedImageSet* m_fixed;
    SharedImageSet* m_moving;
    bool m_affine = false;
    std::unique_ptr<SimilarityMeasure> m_measure;
    int m_measureMode;
    std::shared_ptr<const SharedImage> m_fixedWeight;
    std::shared_ptr<const SharedImage> m_movingWeight;
    /// The moving image's matrix to world when the moving weight was set.
    Eigen::Matrix4d m_movingPoseAtWeights = Eigen::Matrix4d::Identity();
    Eigen::Matrix4d m_motion = Eigen::Matrix4d::Identity();
};
}    // namespace Revududu
