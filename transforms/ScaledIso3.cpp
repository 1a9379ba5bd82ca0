/*
 * Applies, composes, inverts and averages similarity transforms whose optional centre decides
 * whether rotation and scale count at all. Point application, composition and the matrices all
 * follow one formula, scale and rotate about the centre, then translate, so a change to one must
 * be made in the others. Composition picks the centre of its result from its operands, and
 * conjugation is built on composition and inversion. Averaging blends the parts separately, with
 * scales blended through their logarithms.
 */
#include "transforms/ScaledIso3.h"

#include "platform/core/Log.h"
#include "platform/core/Pose.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <cmath>

namespace Revududu
{
namespace
{
Eigen::Matrix4d translationMatrix(const Eigen::Vector3d& v)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = v;
    return m;
}

// T(c) * L * T(-c) for a linear 3x3 part L: L acting about the centre c.
Eigen::Matrix4d aboutCenter(const Eigen::Vector3d& c, const Eigen::Matrix3d& linear)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = linear;
    // This offset keeps c fixed: with c = (10, 0, 0) and a linear part that doubles, it is (-10,
    // 0, 0), so x = 11 goes to 22 - 10 = 12, twice as far from c.
    m.topRightCorner<3, 1>() = c - linear * c;
    return m;
}
}    // namespace

ScaledIso3::ScaledIso3(const std::optional<Eigen::Vector3d>& center)
    : center(center)
{
}

ScaledIso3::ScaledIso3(const Eigen::Vector3d& center, const Eigen::Matrix3d& rotation,
                       const Eigen::Vector3d& translation, double scale)
    : rotation(rotation)
    , translation(translation)
    , scale(scale)
    , center(center)
{
}

Eigen::Vector3d ScaledIso3::operator*(const Eigen::Vector3d& x) const
{
    if (!center)
        return x + translation;
    return *center + scale * (rotation * (x - *center)) + translation;
}

ScaledIso3 ScaledIso3::operator*(const ScaledIso3& other) const
{
    const ScaledIso3& a = *this;
    const ScaledIso3& b = other;
    // The result is written about the centre of b, so its translation is where a sends the image
    // of that centre, less the centre. On one axis, a doubling about 0 after b with centre 1 and
    // shift 3 gives 0 - 1 + 2 * (1 + 3 - 0) = 7, and 1 goes to 8 either way.
    if (b.center && a.center)
        return ScaledIso3(*b.center, a.rotation * b.rotation,
                          *a.center - *b.center + a.scale * (a.rotation * (*b.center + b.translation - *a.center)) +
                              a.translation,
                          a.scale * b.scale);
    if (b.center)
        return ScaledIso3(*b.center, b.rotation, b.translation + a.translation, b.scale);
    // b only shifts, so the point it carries onto the centre of a becomes the new centre: centre
    // 10 and shift 3 give 7.
    if (a.center)
        return ScaledIso3(Eigen::Vector3d(*a.center - b.translation), a.rotation, a.translation + b.translation,
                          a.scale);
    ScaledIso3 sum;
    sum.translation = a.translation + b.translation;
    return sum;
}

ScaledIso3 ScaledIso3::inverse() const
{
    if (!center)
    {
        ScaledIso3 result;
        result.translation = -translation;
        return result;
    }
    const Eigen::Matrix3d transposed = rotation.transpose();
    // Solving y = c + s R (x - c) + t for x leaves the centre in place but turns and scales the
    // negated translation.
    return ScaledIso3(*center, transposed, -(1.0 / scale) * (transposed * translation), 1.0 / scale);
}

ScaledIso3 ScaledIso3::conjugate(const ScaledIso3& m) const
{
    // When m has a centre, the right-hand factor m.inverse() leaves the product written about that
    // centre, not about m(c).
    const ScaledIso3 conjugated = (m * *this) * m.inverse();
    if (!center)
        return conjugated;
    // Only rewrites the same mapping about m(c), the centre callers expect to find.
    return conjugated * ScaledIso3(std::optional<Eigen::Vector3d>(m * *center));
}

Eigen::Matrix4d ScaledIso3::transMat() const
{
    return translationMatrix(translation);
}

Eigen::Matrix4d ScaledIso3::rotationMat() const
{
    return center ? aboutCenter(*center, rotation) : Eigen::Matrix4d::Identity();
}

Eigen::Matrix4d ScaledIso3::scaleMat() const
{
    return center ? aboutCenter(*center, scale * Eigen::Matrix3d::Identity()) : Eigen::Matrix4d::Identity();
}

Eigen::Matrix4d ScaledIso3::toMatrix() const
{
    return transMat() * rotationMat() * scaleMat();
}

ScaledIso3 averageScaledIso3(const std::vector<ScaledIso3>& transforms, std::optional<std::vector<double>> weights)
{
    const std::size_t n = transforms.size();
    const ScaledIso3 identityAtOrigin{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
    if (n == 0)
        return identityAtOrigin;
    if (weights && weights->size() != n)
    {
        Log::logLazily(Log::Warning, "", [&] {
            return fmt::format("averageScaledIso3: {} weights given for {} transforms, returning the identity",
                               weights->size(), n);
        });
        return identityAtOrigin;
    }
    if (!weights)
        weights.emplace(n, 1.0 / double(n));
    const std::vector<double>& w = *weights;

    ScaledIso3 result;
    double centerWeight = 0.0;
    Eigen::Vector3d weightedCenters = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < n; ++i)
    {
        result.translation += w[i] * transforms[i].translation;
        if (transforms[i].center)
        {
            centerWeight += w[i];
            weightedCenters += w[i] * *transforms[i].center;
        }
    }
    // Also catches a NaN sum and weights that cancel, such as 1 and -1, before the division below.
    if (!(centerWeight > 0.0))
        return result;
    result.center = weightedCenters / centerWeight;

    double logScale = 0.0;
    std::vector<Eigen::Quaterniond> rotations;
    rotations.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // A transform of weight 0 takes no part, even with a scale whose logarithm is infinite.
        if (w[i] != 0.0)
            logScale += w[i] * std::log(transforms[i].scale);
        // Added even at weight 0, so that the rotations stay index for index with the weights.
        rotations.emplace_back(transforms[i].rotation);
    }
    // A geometric mean: scales 1 and 4 at weights 0.5 each give 2, not 2.5.
    result.scale = std::exp(logScale);
    result.rotation = Pose::computeQuaternionWeightedAverage(rotations, w).toRotationMatrix();
    return result;
}
}    // namespace Revududu
