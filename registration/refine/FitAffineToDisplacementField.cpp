#include "registration/refine/FitAffineToDisplacementField.h"

#include "imagemath/AffineFieldMoments.h"
#include "platform/image/SharedImage.h"

#include <Eigen/Eigenvalues>
#include <Eigen/LU>

namespace Revududu::detail
{
namespace
{
/// Σ w·p·pᵀ over p = (x, y, z, 1).
Eigen::Matrix4d momentMatrix(const ImageMath::AffineFieldMoments& m)
{
    const Eigen::Vector4d& s = m.coordinateSums;
    const Eigen::Vector3d& sq = m.squaredCoordinateSums;
    const Eigen::Vector3d& c = m.crossProductSums;
    Eigen::Matrix4d moments;
    moments << sq[0], c[0], c[2], s[0],    //
        c[0], sq[1], c[1], s[1],           //
        c[2], c[1], sq[2], s[2],           //
        s[0], s[1], s[2], s[3];
    return moments;
}

/// The smallest eigenvalue of the weighted covariance, relative to the largest, below which the
/// weighted voxels count as flat. Sums in single precision (the GPU's) leave a flat set about
/// 1e-9 of the largest; a real crop weight's ratio is of the order of 1.
constexpr double flatness = 1e-6;

/// Whether the weighted points span three dimensions: the weighted covariance has full rank.
bool spansThreeDimensions(const Eigen::Matrix4d& moments)
{
    const double total = moments(3, 3);
    const Eigen::Vector3d mean = moments.block<3, 1>(0, 3) / total;
    const Eigen::Matrix3d covariance = moments.topLeftCorner<3, 3>() / total - mean * mean.transpose();
    if (!covariance.allFinite())
        return false;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(covariance, Eigen::EigenvaluesOnly);
    const Eigen::Vector3d& values = eigen.eigenvalues();    // ascending
    return values[2] > 0.0 && values[0] > flatness * values[2];
}

Eigen::Matrix4d translation(const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = t;
    return m;
}
}    // namespace

std::optional<Eigen::Matrix4d> fitAffineToDisplacementField(SharedImage& field, SharedImage& weight)
{
    // The moments are taken about the grid's centre c: a view of the field placed at −c has
    // the same voxels, and its world coordinates are p − c.
    const Eigen::Vector3d centre = field.matrixToWorld().topRightCorner<3, 1>();
    const std::shared_ptr<MemImage> values = field.sharedMem();
    if (!values)
        return std::nullopt;
    SharedImage centred(values);
    centred.setMatrixToWorld(translation(-centre) * field.matrixToWorld());

    const std::optional<ImageMath::AffineFieldMoments> moments = ImageMath::affineFieldMoments(centred, weight);
    if (!moments)
        return std::nullopt;
    const Eigen::Matrix4d m = momentMatrix(*moments);
    if (!(m(3, 3) > 0.0) || !spansThreeDimensions(m))
        return std::nullopt;

    const Eigen::Matrix4d inverse = m.inverse();    // closed form (cofactors) for 4×4
    Eigen::Matrix4d fit = Eigen::Matrix4d::Identity();
    for (int i = 0; i < 3; ++i)
        fit.row(i) = (inverse * moments->displacementCoordinateSums.row(i).transpose()).transpose();
    fit(0, 0) += 1.0;
    fit(1, 1) += 1.0;
    fit(2, 2) += 1.0;
    fit.row(3) << 0.0, 0.0, 0.0, 1.0;

    // Back from coordinates about c to world coordinates.
    const Eigen::Matrix4d affine = translation(centre) * fit * translation(-centre);
    if (!affine.allFinite())
        return std::nullopt;
    return affine;
}
}    // namespace Revududu::detail
