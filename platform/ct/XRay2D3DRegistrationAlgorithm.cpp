/*
 * Searches six numbers, three shifts in mm and three angles, for the motion of the CT under which
 * its radiographs best match the frames. The constructor builds one registration per resolution
 * level over the same frames and CT. compute() turns the stored pose into parameters, refines them
 * level by level, and turns the result back into a pose that every level receives.
 */
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"

#include "platform/core/Log.h"
#include "platform/core/Pose.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/optimization/Optimizer.h"

#include <algorithm>

namespace Revududu::CT
{
namespace
{
// Rotations in tens of degrees, so that a unit step moves about as far as 1 mm.
constexpr double degreesPerUnit = 10.0;

// Maps p to R(p - centre) + centre + t, so that a rotation does not also swing a CT that lies far
// from the world origin. An angle parameter of 0.5 means 5 degrees.
Eigen::Matrix4d rigidMotion(const std::vector<double>& x, const Eigen::Vector3d& centre)
{
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d rotation = Pose::eulerToMat(Eigen::Vector3d(x[3], x[4], x[5]) * degreesPerUnit);
    motion.topLeftCorner<3, 3>() = rotation;
    motion.topRightCorner<3, 1>() = centre - rotation * centre + Eigen::Vector3d(x[0], x[1], x[2]);
    return motion;
}

// Solves rigidMotion() for its parameters, given the same centre: t = T - centre + R * centre,
// where T is the matrix's translation column.
std::vector<double> rigidParameters(const Eigen::Matrix4d& motion, const Eigen::Vector3d& centre)
{
    const Eigen::Matrix3d rotation = motion.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = motion.topRightCorner<3, 1>() - centre + rotation * centre;
    const Eigen::Vector3d angles = Pose::matToEuler(rotation) / degreesPerUnit;
    return {translation.x(), translation.y(), translation.z(), angles.x(), angles.y(), angles.z()};
}
}    // namespace

XRay2D3DRegistrationAlgorithm::XRay2D3DRegistrationAlgorithm(SharedImageSet& frames, SyntheticCTFromMeshAlgorithm& ct)
    : m_frames(frames)
    , m_ct(ct)
{
    rebuildLevels();
    levels.signalValueChanged.connect([this] { rebuildLevels(); });
    registerAction("compute", "Compute", [this] {
        compute();
        return Status(status());
    });
}

XRay2D3DRegistrationAlgorithm::~XRay2D3DRegistrationAlgorithm() = default;

void XRay2D3DRegistrationAlgorithm::rebuildLevels()
{
    const int count = std::max(1, levels.value());
    // Destroys the old registrations, so references taken from nestedRegAlg() earlier are no
    // longer valid.
    m_levels.clear();
    for (int i = 0; i < count; ++i)
    {
        m_levels.push_back(std::make_unique<Gl2D3DRegistration>(m_frames, m_ct, 1 << i));
        m_levels.back()->setVolumePose(m_pose);
    }
    // With two levels an index of 5 becomes 1; a negative one stays and is clamped on reading.
    if (currentRegistrationIndex.value() >= count)
        currentRegistrationIndex.setValue(count - 1);
}

Gl2D3DRegistration& XRay2D3DRegistrationAlgorithm::currentRegistration() const
{
    return nestedRegAlg(std::clamp(currentRegistrationIndex.value(), 0, numberOfNestedRegistrations() - 1));
}

void XRay2D3DRegistrationAlgorithm::setPose(const Eigen::Matrix4d& pose)
{
    m_pose = pose;
    for (const auto& level : m_levels)
        level->setVolumePose(pose);
}

void XRay2D3DRegistrationAlgorithm::compute()
{
    if (m_ct.volume().values.empty())
    {
        setStatus(Error);
        Log::logLazily(Log::Error, "CT.XRay2D3DRegistration",
                       [] { return std::string("No synthetic CT to register"); });
        return;
    }
    const ScalarGrid& volume = m_ct.volume();
    // Voxel centres have indices 0 to dims - 1, so 5 voxels have their middle at index 2.
    const Eigen::Vector3d centre =
        (volume.pixelToWorld * (0.5 * (volume.dims.cast<double>() - Eigen::Vector3d::Ones())).homogeneous()).head<3>();
    std::vector<double> x = rigidParameters(m_pose, centre);
    for (int index = numberOfNestedRegistrations() - 1; index >= 0; --index)
    {
        currentRegistrationIndex.setValue(index);
        Gl2D3DRegistration& level = nestedRegAlg(index);
        Optimizer optimizer;
        optimizer.setProgress(progress());
        optimizer.setText("2D/3D registration");
        // Coarse levels only bring the pose near; the finest stops at a hundredth of a mm (and
        // of 10°), well below what the frames resolve.
        optimizer.setFinalStep(index == 0 ? 0.01 : 0.05);
        optimizer.setProblem(6, [&](const std::vector<double>& at) {
            level.setVolumePose(rigidMotion(at, centre));
            return level.evaluate();
        });
        optimizer.run(x);
        if (optimizer.status() == Optimizer::Status::Canceled)
            break;
    }
    // The trials leave a level at the last pose tried, which need not be the best one.
    setPose(rigidMotion(x, centre));
    setStatus(Success);
}
}    // namespace Revududu::CT
