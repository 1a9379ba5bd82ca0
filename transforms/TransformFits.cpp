#include "transforms/TransformFits.h"

#include "platform/core/Log.h"

#include <Eigen/LU>
#include <Eigen/SVD>
#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Revududu::RivizedPluginUtils
{
namespace
{
ScaledIso3 identityAtOrigin()
{
    return ScaledIso3(std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero()));
}

// Sums over the paired columns, about the given centroids (zero when not centring), in one
// pass so that no centred copy of the points is ever made.
struct Spreads
{
    double source = 0.0;
    double target = 0.0;
    Eigen::Matrix3d crossCovariance = Eigen::Matrix3d::Zero();    // sum of y' x'^T
};

// The columns are taken in pairs, each sum held as two lanes, one per column of a pair, that
// are added up at the end: an expression per column would keep a vector and a matrix in memory
// across the columns, and a single chain of sums would wait for every addition before the next.
using Lanes = Eigen::Array2d;

// Coordinate r of columns j and j + 1 of `points`, less coordinate r of `center`.
Lanes pairCoordinate(const PointMatrixView& points, Eigen::Index j, int r, const Eigen::Vector3d& center)
{
    const double* column = points.data() + j * points.outerStride();
    return Lanes(column[r], column[points.outerStride() + r]) - center[r];
}

Spreads computeSpreads(const PointMatrixView& source, const PointMatrixView& target, const Eigen::Vector3d& sourceCenter,
                       const Eigen::Vector3d& targetCenter)
{
    Lanes sourceSum = Lanes::Zero(), targetSum = Lanes::Zero();
    Lanes c00 = Lanes::Zero(), c01 = Lanes::Zero(), c02 = Lanes::Zero(), c10 = Lanes::Zero(), c11 = Lanes::Zero(),
          c12 = Lanes::Zero(), c20 = Lanes::Zero(), c21 = Lanes::Zero(), c22 = Lanes::Zero();
    const Eigen::Index count = source.cols();
    for (Eigen::Index j = 0; j + 1 < count; j += 2)
    {
        const Lanes x0 = pairCoordinate(source, j, 0, sourceCenter), x1 = pairCoordinate(source, j, 1, sourceCenter),
                    x2 = pairCoordinate(source, j, 2, sourceCenter);
        const Lanes y0 = pairCoordinate(target, j, 0, targetCenter), y1 = pairCoordinate(target, j, 1, targetCenter),
                    y2 = pairCoordinate(target, j, 2, targetCenter);
        sourceSum += (x0 * x0 + x1 * x1) + x2 * x2;
        targetSum += (y0 * y0 + y1 * y1) + y2 * y2;
        c00 += y0 * x0, c01 += y0 * x1, c02 += y0 * x2;
        c10 += y1 * x0, c11 += y1 * x1, c12 += y1 * x2;
        c20 += y2 * x0, c21 += y2 * x1, c22 += y2 * x2;
    }
    Spreads sums;
    sums.source = sourceSum.sum();
    sums.target = targetSum.sum();
    sums.crossCovariance << c00.sum(), c01.sum(), c02.sum(), c10.sum(), c11.sum(), c12.sum(), c20.sum(), c21.sum(),
        c22.sum();
    if (count % 2 != 0)
    {
        const Eigen::Vector3d x = source.col(count - 1) - sourceCenter;
        const Eigen::Vector3d y = target.col(count - 1) - targetCenter;
        sums.source += x.squaredNorm();
        sums.target += y.squaredNorm();
        sums.crossCovariance.noalias() += y * x.transpose();
    }
    return sums;
}

// The means of the source and of the target columns, in one pass over both.
std::pair<Eigen::Vector3d, Eigen::Vector3d> centroids(const PointMatrixView& source, const PointMatrixView& target)
{
    const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
    Lanes s0 = Lanes::Zero(), s1 = Lanes::Zero(), s2 = Lanes::Zero(), t0 = Lanes::Zero(), t1 = Lanes::Zero(),
          t2 = Lanes::Zero();
    const Eigen::Index count = source.cols();
    for (Eigen::Index j = 0; j + 1 < count; j += 2)
    {
        s0 += pairCoordinate(source, j, 0, zero), s1 += pairCoordinate(source, j, 1, zero);
        s2 += pairCoordinate(source, j, 2, zero);
        t0 += pairCoordinate(target, j, 0, zero), t1 += pairCoordinate(target, j, 1, zero);
        t2 += pairCoordinate(target, j, 2, zero);
    }
    Eigen::Vector3d sourceSum(s0.sum(), s1.sum(), s2.sum());
    Eigen::Vector3d targetSum(t0.sum(), t1.sum(), t2.sum());
    if (count % 2 != 0)
    {
        sourceSum += source.col(count - 1);
        targetSum += target.col(count - 1);
    }
    return {sourceSum / double(count), targetSum / double(count)};
}

// The rotation closest to the cross-covariance's, with the last singular direction flipped
// when needed so that it is never a reflection. A non-finite matrix (a non-finite scale went
// into it) has no decomposition: the identity then stands in.
//
// Eigen's divide-and-conquer SVD (BDCSVD) hands every matrix of fewer than 16 columns to
// JacobiSVD and returns its results unchanged; calling JacobiSVD directly gives the same bits
// without compiling the divide-and-conquer path, which these fixed 3×3 and 2×2 matrices never take.
Eigen::Matrix3d properRotation(const Eigen::Matrix3d& crossCovariance)
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(crossCovariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    if (svd.info() != Eigen::Success)
        return Eigen::Matrix3d::Identity();
    const double determinant = Eigen::PartialPivLU<Eigen::Matrix3d>(svd.matrixU()).determinant() *
                               Eigen::PartialPivLU<Eigen::Matrix3d>(svd.matrixV()).determinant();
    const Eigen::Vector3d flip(1.0, 1.0, determinant < 0.0 ? -1.0 : 1.0);
    return svd.matrixU() * flip.asDiagonal() * svd.matrixV().transpose();
}

PointMatrixMap viewColumns(const double* first, std::size_t count, Eigen::Index stride)
{
    return PointMatrixMap(first, 3, static_cast<Eigen::Index>(count), Eigen::OuterStride<>(stride));
}

using PointPair = std::pair<Eigen::Vector3d, Eigen::Vector3d>;
static_assert(sizeof(Eigen::Vector3d) == 3 * sizeof(double), "a point list must be viewable as a 3 x N matrix");
static_assert(sizeof(PointPair) % sizeof(double) == 0, "pairs must be viewable with a whole-double stride");
constexpr Eigen::Index pairStride = sizeof(PointPair) / sizeof(double);
}    // namespace

PointMatrixMap pointMatrix(const std::vector<Eigen::Vector3d>& points)
{
    return viewColumns(points.empty() ? nullptr : points.front().data(), points.size(), 3);
}

PointMatrixMap sourcePointMatrix(const std::vector<PointPair>& pairs)
{
    return viewColumns(pairs.empty() ? nullptr : pairs.front().first.data(), pairs.size(), pairStride);
}

PointMatrixMap targetPointMatrix(const std::vector<PointPair>& pairs)
{
    return viewColumns(pairs.empty() ? nullptr : pairs.front().second.data(), pairs.size(), pairStride);
}

ScaledIso3 fitScaledIso3(const PointMatrixView& source, const PointMatrixView& target, bool withScaling,
                         bool withTranslation)
{
    const Eigen::Index count = source.cols();
    if (count == 0)
    {
        Log::warning("", "Called fitScaledE3 with no data");
        return identityAtOrigin();
    }
    if (target.cols() != count)
    {
        Log::warning("", fmt::format("fitScaledIso3: {} source points but {} target points, returning the identity", count,
                         target.cols()));
        return identityAtOrigin();
    }
    if (count == 1 && withTranslation)
        return ScaledIso3(source.col(0), Eigen::Matrix3d::Identity(), target.col(0) - source.col(0), 1.0);

    const auto [sourceCentroid, targetCentroid] = centroids(source, target);
    const Spreads sums = withTranslation
                             ? computeSpreads(source, target, sourceCentroid, targetCentroid)
                             : computeSpreads(source, target, Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero());

    if (withScaling)
    {
        const ScaledIso3 translationOnly(sourceCentroid, Eigen::Matrix3d::Identity(), targetCentroid - sourceCentroid,
                                         1.0);
        if (sums.source < 1e-6)
        {
            Log::warning("", "Warning: singular transformation");
            if (withTranslation)
                return translationOnly;
        }
        if (sums.target < 1e-6)
        {
            Log::warning("", "Warning, singular transformation");
            if (withTranslation)
                return translationOnly;
        }
    }

    const double scale = withScaling ? std::sqrt(sums.target / sums.source) : 1.0;
    const Eigen::Matrix3d rotation = properRotation(scale * sums.crossCovariance);
    if (!withTranslation)
        return ScaledIso3(Eigen::Vector3d::Zero(), rotation, Eigen::Vector3d::Zero(), scale);
    return ScaledIso3(sourceCentroid, rotation, targetCentroid - sourceCentroid, scale);
}

ScaledIso3 fitScaledIso3(const std::vector<Eigen::Vector3d>& source, const std::vector<Eigen::Vector3d>& target,
                         bool withScaling, bool withTranslation)
{
    return fitScaledIso3(pointMatrix(source), pointMatrix(target), withScaling, withTranslation);
}

ScaledIso3 fitScaledIso3(const std::vector<PointPair>& pairs, bool withScaling, bool withTranslation)
{
    return fitScaledIso3(sourcePointMatrix(pairs), targetPointMatrix(pairs), withScaling, withTranslation);
}

std::tuple<Eigen::Matrix2d, float, Eigen::Vector2d> fitScaleAndRotation(const std::vector<Eigen::Vector2d>& source,
                                                                        const std::vector<Eigen::Vector2d>& target)
{
    const std::size_t count = source.size();
    if (target.size() != count)
    {
        Log::warning("", fmt::format("fitScaleAndRotation: {} source points but {} target points, returning the identity",
                         count, target.size()));
        return {Eigen::Matrix2d::Identity(), 1.0f, Eigen::Vector2d::Zero()};
    }
    if (count == 0)
    {
        // Centroids of no points are 0/0; said here, because Eigen refuses to average nothing.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {Eigen::Matrix2d::Constant(nan), float(nan), Eigen::Vector2d::Constant(nan)};
    }

    Eigen::Matrix2Xd a(2, static_cast<Eigen::Index>(count));
    Eigen::Matrix2Xd b(2, static_cast<Eigen::Index>(count));
    for (std::size_t i = 0; i < count; ++i)
    {
        a.col(static_cast<Eigen::Index>(i)) = source[i];
        b.col(static_cast<Eigen::Index>(i)) = target[i];
    }
    const Eigen::Vector2d sourceCentroid = a.rowwise().mean();
    const Eigen::Vector2d targetCentroid = b.rowwise().mean();
    a.colwise() -= sourceCentroid;
    b.colwise() -= targetCentroid;

    const Eigen::Matrix2d crossCovariance = b * a.transpose();
    // JacobiSVD, as BDCSVD would use for a 2×2 matrix (see properRotation).
    const Eigen::JacobiSVD<Eigen::Matrix2d> svd(crossCovariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const double scale = std::sqrt(b.squaredNorm() / a.squaredNorm());
    const Eigen::Matrix2d rotation = svd.matrixU() * svd.matrixV().transpose();
    const Eigen::Vector2d translation = targetCentroid - scale * rotation * sourceCentroid;
    return {rotation, static_cast<float>(scale), translation};
}
}    // namespace Revududu::RivizedPluginUtils
