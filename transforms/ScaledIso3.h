#pragma once

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace Revududu
{
/// A similarity transform of points in millimetres: a rotation and an isotropic scale about a
/// centre, followed by a translation. The frame is the caller's (world or an owner's local
/// frame); the transform maps points of that frame into the same frame.
///
/// The centre is optional, and it decides the kind of transform:
/// - with a centre c, x maps to c + scale * rotation * (x - c) + translation;
/// - without a centre, x maps to x + translation. Rotation and scale are then stored but take
///   no part in application, matrices, inverse or composition (they still enter
///   averageScaledIso3).
///
/// A plain value: copy and assign freely; nothing is allocated.
class ScaledIso3
{
public:
    /// Identity rotation, zero translation, scale 1 and the given centre; the identity either
    /// way (a pure translation by zero when the centre is empty).
    explicit ScaledIso3(const std::optional<Eigen::Vector3d>& center = std::nullopt);
    /// A full similarity. Mind the order: centre first, translation third.
    ScaledIso3(const Eigen::Vector3d& center, const Eigen::Matrix3d& rotation, const Eigen::Vector3d& translation,
               double scale);

    /// The transform applied to a point.
    Eigen::Vector3d operator*(const Eigen::Vector3d& x) const;
    /// Composition: the result applies `other` first, then this.
    ScaledIso3 operator*(const ScaledIso3& other) const;
    /// With a centre: the inverse about the same centre. Without: the translation by -t. A
    /// scale of 0 gives non-finite values.
    ScaledIso3 inverse() const;
    /// m * this * m^-1, written about the centre m(c) when this has a centre c: the same
    /// motion seen in the frame that m maps to, so conjugate(m)(m(x)) = m(this(x)).
    ScaledIso3 conjugate(const ScaledIso3& m) const;

    /// Homogeneous 4x4 matrices (last row 0 0 0 1). Without a centre rotationMat() and
    /// scaleMat() are the identity. toMatrix() = transMat() * rotationMat() * scaleMat().
    Eigen::Matrix4d transMat() const;
    Eigen::Matrix4d rotationMat() const;
    Eigen::Matrix4d scaleMat() const;
    Eigen::Matrix4d toMatrix() const;

    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    double scale = 1.0;
    std::optional<Eigen::Vector3d> center;
};

/// The weighted average of similarity transforms.
///
/// Without weights every transform weighs 1/n. Weights are not normalised, except for the
/// centre: the centre is the weighted mean of the centres present (none when no transform with
/// a centre has positive total weight), while the translation is sum w_i t_i and the scale
/// exp(sum w_i ln s_i). So one transform with weight 0.5 gives half its translation and the
/// square root of its scale, which callers use to take part of a motion. The rotation is the
/// weighted mean rotation (Pose::computeQuaternionWeightedAverage). Without a resulting centre
/// the result is a pure translation (identity rotation, scale 1).
///
/// No transforms give the identity with a centre at the origin; so do weights that do not hold
/// one entry per transform, with a warning. A negative scale makes the averaged scale NaN.
ScaledIso3 averageScaledIso3(const std::vector<ScaledIso3>& transforms,
                             std::optional<std::vector<double>> weights = std::nullopt);
}    // namespace Revududu
