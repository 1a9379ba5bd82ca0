#pragma once

#include "platform/ct/FlaggedActionsAlgorithm.h"
#include "platform/core/Parameter.h"
#include "platform/ct/Gl2D3DRegistration.h"

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::CT
{
class SyntheticCTFromMeshAlgorithm;

/// The rigid 2D/3D registration of a synthetic CT to X-ray frames, coarse to fine.
///
/// Its nested registrations are the resolution levels: nestedRegAlg(i) compares every 2^i-th
/// pixel, so the coarsest comes last. "levels" sets how many there are (2 by default, at least
/// 1); "currentRegistrationIndex" names the one in use (read as the nearest level).
///
/// compute() (also the action "compute") searches the CT's rigid world motion that matches the
/// frames best, about the CT's centre (Optimizer, BOBYQA): on each level from the coarsest to
/// index 0, each level's search starting where the last ended, and leaves it in pose() and in
/// every nested registration's volumePose(). The status is Error, with a message, without a CT.
///
/// Neither the frames nor the CT are owned; both must outlive the registration.
class XRay2D3DRegistrationAlgorithm : public FlaggedActionsAlgorithm
{
public:
    XRay2D3DRegistrationAlgorithm(SharedImageSet& frames, SyntheticCTFromMeshAlgorithm& ct);
    ~XRay2D3DRegistrationAlgorithm() override;

    void compute() override;

    int numberOfNestedRegistrations() const { return int(m_levels.size()); }
    Gl2D3DRegistration& nestedRegAlg(int index) const { return *m_levels.at(std::size_t(index)); }
    /// The nested registration that "currentRegistrationIndex" names.
    Gl2D3DRegistration& currentRegistration() const;

    /// The CT's world motion found by the last compute (identity before), in every level.
    const Eigen::Matrix4d& pose() const { return m_pose; }
    void setPose(const Eigen::Matrix4d& pose);

    Parameter<int> levels{"levels", 2, this};
    Parameter<int> currentRegistrationIndex{"currentRegistrationIndex", 0, this};

private:
    void rebuildLevels();

    SharedImageSet& m_frames;
    SyntheticCTFromMeshAlgorithm& m_ct;
    std::vector<std::unique_ptr<Gl2D3DRegistration>> m_levels;
    Eigen::Matrix4d m_pose = Eigen::Matrix4d::Identity();
};
}    // namespace Revududu::CT
