#pragma once

#include "transforms/ScaledIso3.h"

#include <Eigen/Core>

#include <tuple>
#include <utility>
#include <vector>

/// Least-squares fits of transforms to paired points (mm, any one frame shared by both sets).
namespace Revududu::RivizedPluginUtils
{
/// A read-only 3 x N view of points, one point per column, with any column stride.
using PointMatrixView = Eigen::Ref<const Eigen::Matrix3Xd, 0, Eigen::OuterStride<>>;
/// A view of caller-owned memory with the layout PointMatrixView binds to without copying.
using PointMatrixMap = Eigen::Map<const Eigen::Matrix3Xd, 0, Eigen::OuterStride<>>;

/// The list's points as the columns of a 3 x N matrix, over the list's own memory.
PointMatrixMap pointMatrix(const std::vector<Eigen::Vector3d>& points);
/// The first (source) or second (target) members of the pairs as a 3 x N matrix, over the
/// list's own memory (a column stride of one pair).
PointMatrixMap sourcePointMatrix(const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>& pairs);
PointMatrixMap targetPointMatrix(const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>& pairs);

/// The similarity that carries the source columns onto the target columns (column j of each
/// is a pair). The rotation is proper (determinant +1, never a reflection). The scale, with
/// withScaling, is the ratio of the root-mean-square spreads of the two sets, not the
/// least-squares scale (both agree on noise-free data); otherwise 1.
///
/// With withTranslation the result is written about the source centroid c_s:
/// x -> c_t + s R (x - c_s). Without it the points are not centred and the result has its
/// centre at the origin and no translation: x -> s R x.
///
/// Degenerate input, reported as a warning in the empty category:
/// - no points: "Called fitScaledE3 with no data", the identity with a centre at the origin;
/// - one point with withTranslation: the translation onto its partner, about that point;
/// - with withScaling, a source spread (sum of squared distances to the centroid) below 1e-6:
///   "Warning: singular transformation", a target spread below 1e-6: "Warning, singular
///   transformation". With withTranslation the result is then the translation by
///   c_t - c_s about c_s; without it the fit goes on, and a zero source spread gives a
///   non-finite scale with the identity rotation;
/// - a different number of source and target columns (outside the callers' contract): the
///   identity with a centre at the origin, without reading past either set.
ScaledIso3 fitScaledIso3(const PointMatrixView& source, const PointMatrixView& target, bool withScaling,
                         bool withTranslation);
/// The same over two lists, viewed in place (nothing is copied).
ScaledIso3 fitScaledIso3(const std::vector<Eigen::Vector3d>& source, const std::vector<Eigen::Vector3d>& target,
                         bool withScaling, bool withTranslation);
/// The same over (source, target) pairs, viewed in place (nothing is copied).
ScaledIso3 fitScaledIso3(const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>& pairs, bool withScaling,
                         bool withTranslation);

/// A 2-D fit: (rotation, scale, translation) with target ~ scale * rotation * source +
/// translation, the scale being the ratio of root-mean-square spreads. There is no guard
/// against reflections: a mirrored target gives a rotation matrix of determinant -1.
/// Lists of different lengths (outside the callers' contract) give the identity with a
/// warning, without reading past either list. Empty lists give a non-finite result and a
/// single point a non-finite scale, both without a message.
std::tuple<Eigen::Matrix2d, float, Eigen::Vector2d> fitScaleAndRotation(const std::vector<Eigen::Vector2d>& source,
                                                                        const std::vector<Eigen::Vector2d>& target);
}    // namespace Revududu::RivizedPluginUtils
