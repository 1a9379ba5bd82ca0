#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"

#include <Eigen/Core>

namespace Revududu
{
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::CT
{
class SyntheticCTFromMeshAlgorithm;

/// One resolution level of a 2D/3D registration: compares X-ray frames with radiographs of a
/// synthetic CT (DigitallyReconstructedRadiograph) taken in each frame's geometry
/// (FrameProjection), on every stride-th pixel.
///
/// evaluate() is 1 − NCC of each frame's pixels and the radiograph's, averaged over the frames,
/// over the pixels where the radiograph is positive and those within "margin" pixels of them:
/// 0 for a perfect match, 1 for none, 2 (the worst) when the CT projects onto no pixel of a
/// frame or there is no CT. The CT may be moved rigidly by volumePose() first.
///
/// Neither the frames nor the CT are owned; both must outlive the registration.
class Gl2D3DRegistration : public Configurable
{
public:
    Gl2D3DRegistration(SharedImageSet& frames, const SyntheticCTFromMeshAlgorithm& ct, int stride);
    ~Gl2D3DRegistration() override;

    double evaluate() const;

    int stride() const { return m_stride; }
    /// A world motion of the CT, applied before its radiographs are taken; the identity at first.
    const Eigen::Matrix4d& volumePose() const { return m_volumePose; }
    void setVolumePose(const Eigen::Matrix4d& pose) { m_volumePose = pose; }

    /// 1 while an optimiser works on this registration, 0 otherwise; others watch its signal.
    Parameter<int> optimising{"optimising", 0, this};
    /// Pixels beyond the radiograph's support that take part in the comparison.
    Parameter<int> margin{"margin", 8, this};

private:
    SharedImageSet& m_frames;
    const SyntheticCTFromMeshAlgorithm& m_ct;
    int m_stride;
    Eigen::Matrix4d m_volumePose = Eigen::Matrix4d::Identity();
};
}    // namespace Revududu::CT
