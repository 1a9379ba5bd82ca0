/*
 * Builds a five-level spine twice, at rest and moved by known rigid motions, and writes those
 * motions as JSON. Each vertebra is a radius function over the unit sphere, placed by a pose; the
 * moving copy is built from the same function with its motion multiplied onto the resting pose.
 * Meshes of a level thus correspond vertex by vertex between the spines, and keypoints follow the
 * same motion. The JSON repeats the constants used here, so it describes only a pair made by
 * `syntheticSpinePair`.
 */
#include "tools/sampledata/SyntheticSpine.h"

#include "model/GenericAnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/data/Mesh.h"
#include "tools/sampledata/SampleCollections.h"

#include <Eigen/Geometry>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace Revududu::SampleData
{
namespace
{
constexpr int levels = 5;
constexpr double degree = M_PI / 180.0;

/// The shape of one vertebra in its own frame (x to the patient's left, y to the back, z up,
/// the body centre at the origin): a radius per unit direction.
struct VertebraShape
{
    double scale;
    double halfHeight;

    Eigen::Vector3d spinousDirection() const { return Eigen::Vector3d(0, 1, -0.3).normalized(); }

    // `u` must have length one. An ellipsoid radius gets bumps towards the processes, and the high
    // powers keep them narrow. For the first level, scale 1, the radius is 20 + 12 = 32 mm along
    // +x but 20 + 16 = 36 mm along −x, so the shape has no left-right mirror symmetry.
    double radius(const Eigen::Vector3d& u) const
    {
        const double a = 20 * scale, b = 15 * scale, c = halfHeight;
        const double body = 1.0 / std::sqrt(u.x() * u.x() / (a * a) + u.y() * u.y() / (b * b) + u.z() * u.z() / (c * c));
        const double spinous = 20 * scale * std::pow(std::max(0.0, u.dot(spinousDirection())), 8);
        const double left = 12 * scale * std::pow(std::max(0.0, u.x()), 10);
        const double right = 16 * scale * std::pow(std::max(0.0, -u.x()), 10);
        // Flattens the upper front edge by at most 1.5 mm, at 45°. The body radius is at least 12
        // mm, so the total stays positive and the surface cannot fold through the centre.
        const double bevel = 3 * std::max(0.0, u.z()) * std::max(0.0, -u.y());
        return body + spinous + left + right - bevel;
    }

    /// Points on or inside the surface under the standard keys.
    std::vector<std::pair<std::string, Eigen::Vector3d>> landmarks() const
    {
        namespace V = Keys::Spine::Vertebra;
        // The process tips take their length from `radius`, so they stay on the surface when the
        // shape changes. The pedicle points lie inside: at scale 1 they are 12.7 mm from the
        // centre, where the body reaches 17 mm.
        const Eigen::Vector3d s = spinousDirection();
        return {{V::Body::Center::key, Eigen::Vector3d::Zero()},
                {V::SpinousProcess::key, radius(s) * s},
                {V::LeftTransverseProcess::key, radius(Eigen::Vector3d::UnitX()) * Eigen::Vector3d::UnitX()},
                {V::RightTransverseProcess::key, -radius(-Eigen::Vector3d::UnitX()) * Eigen::Vector3d::UnitX()},
                {V::LeftPedicle::Center::key, Eigen::Vector3d(9 * scale, 9 * scale, 0)},
                {V::RightPedicle::Center::key, Eigen::Vector3d(-9 * scale, 9 * scale, 0)}};
    }
};

// Reads right to left: bring `centre` to the origin, turn, bring it back. `centre` itself
// therefore stays in place.
Eigen::Matrix4d turnAbout(const Eigen::Vector3d& centre, const Eigen::Vector3d& axis, double degrees)
{
    Eigen::Affine3d motion = Eigen::Translation3d(centre) * Eigen::AngleAxisd(degrees * degree, axis.normalized()) *
                             Eigen::Translation3d(-centre);
    return motion.matrix();
}

Eigen::Vector3d moved(const Eigen::Matrix4d& motion, const Eigen::Vector3d& p)
{
    return (motion * p.homogeneous()).head<3>();
}

std::string levelName(int level)
{
    return fmt::format("L{}", level + 1);
}

/// The vertebra of a level, placed by `pose` (its own frame to world).
std::unique_ptr<GenericAnatomicalStructure> vertebra(int level, const Eigen::Matrix4d& pose)
{
    // The size grows downwards, from scale 1 and half height 12 mm at L1 to 1.2 and 13.6 mm at L5.
    const VertebraShape shape{1.0 + 0.05 * level, 12.0 + 0.4 * level};
    auto structure = std::make_unique<GenericAnatomicalStructure>(levelName(level));
    structure->attributes().setParam("level", levelName(level));
    for (const auto& [key, position] : shape.landmarks())
        structure->keypoints()[key] = moved(pose, position);
    // The surface is built around zero because `pose` already contains the position; passing the
    // position as the centre too would add it twice. Four subdivisions give 8·4^4 = 2048 faces, in
    // the same order for each level.
    structure->meshes().set(Keys::Spine::Vertebra::key,
                            sphericalSurface("vertebra", Eigen::Vector3d::Zero(), 4, [&](const Eigen::Vector3d& u) {
                                return moved(pose, shape.radius(u) * u);
                            }));
    return structure;
}

/// Where the body of a level lies and how it is tilted in the lordosis.
Eigen::Matrix4d restingPose(int level)
{
    // Body centres run from z = 150 down to 2 mm, bowed forwards by up to 6 mm at the middle
    // level, with tilts of −8, −4, 0, 4 and 8 degrees about x.
    const Eigen::Vector3d centre(0, -6 * std::sin(M_PI * level / (levels - 1)), 150 - 37.0 * level);
    Eigen::Affine3d pose = Eigen::Translation3d(centre) * Eigen::AngleAxisd((level - 2) * 4 * degree, Eigen::Vector3d::UnitX());
    return pose.matrix();
}

nlohmann::json rows(const Eigen::Matrix4d& m)
{
    nlohmann::json out = nlohmann::json::array();
    for (int r = 0; r < 4; ++r)
        out.push_back({m(r, 0), m(r, 1), m(r, 2), m(r, 3)});
    return out;
}

nlohmann::json vector(const Eigen::Vector3d& v)
{
    return {v.x(), v.y(), v.z()};
}

const Eigen::Vector3d globalAxis = Eigen::Vector3d(1, 2, 2) / 3.0;
constexpr double globalDegrees = 8.0;
const Eigen::Vector3d globalShift(6, -4, 10);
constexpr double vertebraDegrees = 3.0;

// Together with the sign this gives +3° about x, −3° about y, +3° about z, −3° about x and +3°
// about y, so neighbouring vertebrae turn against each other.
Eigen::Vector3d vertebraAxis(int level)
{
    return Eigen::Vector3d::Unit(level % 3);
}

double vertebraSign(int level)
{
    return level % 2 == 0 ? 1.0 : -1.0;
}

Eigen::Vector3d spineMiddle()
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (int level = 0; level < levels; ++level)
        sum += restingPose(level).topRightCorner<3, 1>();
    return sum / levels;
}
}    // namespace

SyntheticSpinePair syntheticSpinePair()
{
    SyntheticSpinePair pair;
    pair.fixed = std::make_unique<GenericASC>();
    pair.fixed->setName("Synthetic spine");
    pair.moving = std::make_unique<GenericASC>();
    pair.moving->setName("Synthetic spine, moved");
    pair.globalMotion = turnAbout(spineMiddle(), globalAxis, globalDegrees);
    // Added after the turn, so the shift is along the world axes and is not rotated: p goes to R(p
    // − c) + c + shift.
    pair.globalMotion.topRightCorner<3, 1>() += globalShift;
    for (int level = 0; level < levels; ++level)
    {
        const Eigen::Matrix4d pose = restingPose(level);
        const Eigen::Matrix4d own =
            turnAbout(pose.topRightCorner<3, 1>(), vertebraAxis(level), vertebraSign(level) * vertebraDegrees);
        const std::string name = levelName(level);
        pair.vertebraMotion[name] = own;
        // The vertebra's own turn acts first, while its body centre is still at rest. That turn
        // leaves the centre in place, so the body centres follow the global motion alone and the
        // vertebrae differ just in orientation. Swapping the factors would turn about the wrong
        // point.
        pair.fixedToMoving[name] = pair.globalMotion * own;
        pair.fixed->addAnatomicalStructure(name, vertebra(level, pose));
        pair.moving->addAnatomicalStructure(name, vertebra(level, pair.fixedToMoving[name] * pose));
    }
    return pair;
}

std::string syntheticSpineTruthJson(const SyntheticSpinePair& pair)
{
    nlohmann::json truth;
    truth["global"] = {{"axis", vector(globalAxis)},
                       {"angleDegrees", globalDegrees},
                       {"centre", vector(spineMiddle())},
                       {"translation", vector(globalShift)},
                       {"matrix", rows(pair.globalMotion)}};
    nlohmann::json structures = nlohmann::json::object();
    for (int level = 0; level < levels; ++level)
    {
        const std::string name = levelName(level);
        // Axis, signed angle and centre describe the vertebra's own turn before the global motion,
        // whereas the matrix holds both combined. `at` throws if the pair lacks a level.
        structures[name] = {{"axis", vector(vertebraAxis(level))},
                            {"angleDegrees", vertebraSign(level) * vertebraDegrees},
                            {"centre", vector(restingPose(level).topRightCorner<3, 1>())},
                            {"fixedToMoving", rows(pair.fixedToMoving.at(name))}};
    }
    truth["structures"] = structures;
    return truth.dump(2) + "\n";
}
}    // namespace Revududu::SampleData
