#include "registration/PointsAndPlanes.h"


#include "model/AnatomicalStructure.h"
#include "transforms/TransformFits.h"
#include "platform/core/Log.h"
#include "registration/ICPUtils.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::AnatomicalStructureRegistrations
{
namespace
{
using PointPair = std::pair<Eigen::Vector3d, Eigen::Vector3d>;

// (fixed value, moving value) of every key both stores hold with a value, in key order.
template <class Value>
std::vector<std::pair<Value, Value>> sharedEntries(const KeyValueStore<Value>& fixed, const KeyValueStore<Value>& moving)
{
    std::vector<std::pair<Value, Value>> shared;
    for (const auto& [key, entry] : fixed)
        if (entry.valid() && moving.has(key) && moving[key].valid())
            shared.emplace_back(entry.value(), moving[key].value());
    return shared;
}

bool spread(const std::vector<PointPair>& pairs)
{
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if ((pairs[i].second - pairs[0].second).norm() > 1e-6)
            return true;
    return false;
}

// A plane pair can orient and scale only when both normals have a length: a plane without
// one would make every normalised quantity non-finite.
bool hasNormals(const std::pair<Eigen::Vector4d, Eigen::Vector4d>& planes)
{
    const double fixedLength = planes.first.head<3>().squaredNorm();
    const double movingLength = planes.second.head<3>().squaredNorm();
    return fixedLength > 0 && std::isfinite(fixedLength) && movingLength > 0 && std::isfinite(movingLength);
}

Eigen::Vector3d normalised(const Eigen::Vector3d& normal)
{
    const double squaredLength = normal.squaredNorm();
    return squaredLength > 0 ? Eigen::Vector3d(normal / std::sqrt(squaredLength)) : normal;
}

// The normal and offset of a plane scaled to a unit normal.
std::pair<Eigen::Vector3d, double> hessian(const Eigen::Vector4d& plane)
{
    const double length = plane.head<3>().norm();
    return {plane.head<3>() / length, plane[3] / length};
}

// The vector from p to its foot on the plane.
Eigen::Vector3d toPlane(const Eigen::Vector4d& plane, const Eigen::Vector3d& p)
{
    const auto [normal, offset] = hessian(plane);
    return -(normal.dot(p) + offset) * normal;
}

// The rotation that turns the moving normals, as `placement` carries the moving planes, onto
// the fixed normals.
Eigen::Matrix3d planeRotation(const std::vector<std::pair<Eigen::Vector4d, Eigen::Vector4d>>& planes,
                              const ScaledIso3& placement)
{
    // A plane is carried by a map A as A^-T applied to its four coefficients.
    const Eigen::Matrix4d carry = placement.inverse().toMatrix().transpose();
    std::vector<PointPair> normals;
    normals.reserve(planes.size());
    for (const auto& [fixedPlane, movingPlane] : planes)
    {
        const Eigen::Vector4d carried = carry * movingPlane;
        normals.emplace_back(normalised(carried.head<3>()), normalised(fixedPlane.head<3>()));
    }
    return RivizedPluginUtils::fitScaledIso3(normals, true, false).rotation;
}

// The least-squares factor that turns the vectors from p0 to the moving planes (as `placement`
// carries them) into those to the fixed planes; none when they are degenerate.
std::optional<double> planeScale(const std::vector<std::pair<Eigen::Vector4d, Eigen::Vector4d>>& planes,
                                 const ScaledIso3& placement, const Eigen::Vector3d& p0)
{
    const Eigen::Matrix4d carry = placement.inverse().toMatrix().transpose();
    double num = 0.0;
    double den = 0.0;
    for (const auto& [fixedPlane, movingPlane] : planes)
    {
        const Eigen::Vector3d fixedFoot = toPlane(fixedPlane, p0);
        const Eigen::Vector3d movingFoot = toPlane(carry * movingPlane, p0);
        num += fixedFoot.dot(movingFoot);
        den += movingFoot.dot(movingFoot);
    }
    if (den < 1e-6 || num < 1e-6)
        return std::nullopt;
    return num / den;
}
}    // namespace

PointsAndPlanes::PointsAndPlanes(Mode mode)
{
    this->mode.setValue(mode);
    this->mode.setAttribute("values", "OnlyTranslation,RotationWithoutPlanes,RotationWithPlanes");
}

PointsAndPlanes::~PointsAndPlanes() = default;

bool PointsAndPlanes::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                  const AnatomicalStructureDeformation*) const
{
    for (const auto& [key, entry] : fixed.keypoints())
        if (entry.valid() && std::as_const(moving).keypoints().has(key) && std::as_const(moving).keypoints()[key].valid())
            return true;
    return false;
}

std::optional<AnatomicalStructureDeformation> PointsAndPlanes::computeRegistration(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
    const AnatomicalStructureDeformation* initial) const
{
    if (!canRegister(fixed, moving, rigid, initial))
        return std::nullopt;
    const AnatomicalStructure& source = moving;
    std::vector<PointPair> pairs;
    for (const auto& [fixedPoint, movingPoint] : sharedEntries(fixed.keypoints(), source.keypoints()))
        pairs.emplace_back(movingPoint, fixedPoint);
    if (pairs.empty())
        return std::nullopt;

    Eigen::Vector3d movingCentroid = Eigen::Vector3d::Zero();
    for (const PointPair& pair : pairs)
        movingCentroid += pair.first;
    movingCentroid /= double(pairs.size());

    const Mode chosen = mode.value();
    const bool withScaling = !rigid && chosen != OnlyTranslation && pairs.size() >= 2 && spread(pairs);
    ScaledIso3 transform = RivizedPluginUtils::fitScaledIso3(pairs, withScaling, true);
    if (chosen == OnlyTranslation)
        transform.rotation.setIdentity();
    AnatomicalStructureDeformation result(transform * ScaledIso3(movingCentroid));
    if (chosen != RotationWithPlanes)
        return result;

    std::vector<std::pair<Eigen::Vector4d, Eigen::Vector4d>> planes;
    for (auto& planePair : sharedEntries(fixed.planes(), source.planes()))
        if (hasNormals(planePair))
            planes.push_back(std::move(planePair));
    if (planes.empty())
        return result;

    ScaledIso3& global = result.globalPart;
    global.rotation.setIdentity();
    global.scale = 1.0;
    global.rotation = planeRotation(planes, global) * global.rotation;
    if (rigid)
        return result;

    const std::optional<double> scale = planeScale(planes, global, movingCentroid + global.translation);
    if (!scale)
    {
        Log::warning("", "Singular transformation encountered");
        return result;
    }
    global.scale = *scale;
    return result;
}
}    // namespace Revududu::AnatomicalStructureRegistrations
