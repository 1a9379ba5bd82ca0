#include "registration/ICPUtils.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Revududu::ASCRegistrationMethods::ICPUtils
{
namespace
{
using Model = DeformationModel;

// The correspondences of one fit call, read in place from the view, with their effective
// weights and weighted centroids. Nothing is copied: the fits run once per ICP iteration, and
// buffers the size of the clouds would cost more in page faults than the fit itself.
class WeightedCorrespondences
{
public:
    WeightedCorrespondences(const PairedPointsWithMetadataVector& paired,
                            const std::vector<CorrespondenceIndex>& correspondences,
                            const std::vector<double>& perSetWeights)
        : m_paired(paired)
        , m_correspondences(correspondences)
        , m_perSetWeights(perSetWeights)
    {
    }

    std::size_t size() const { return m_correspondences.size(); }
    const Eigen::Vector3d& moving(std::size_t m) const
    {
        const auto [i, k] = m_correspondences[m];
        return m_paired.movingSide[std::size_t(i)].points[std::size_t(k)];
    }
    const Eigen::Vector3d& fixed(std::size_t m) const
    {
        const auto [i, k] = m_correspondences[m];
        return m_paired.fixedSide[std::size_t(i)].points[std::size_t(k)];
    }
    double weight(std::size_t m) const
    {
        const auto [i, k] = m_correspondences[m];
        double w = m_paired.correspondenceWeights[std::size_t(i)][std::size_t(k)] * m_perSetWeights[std::size_t(i)];
        if (m_robustScale > 0.0)
        {
            const double ratio = m_robustResiduals[m].first / m_robustScale;
            const double factor = 1.0 / (1.0 + ratio * ratio);
            w *= factor * factor;
        }
        return w;
    }

    // Scales every weight by (1 + (r/s)²)⁻² with the residuals r under `start`, s from their
    // median of medians; the weights stay as they are when s is not positive and finite.
    void weighRobustly(const Eigen::Matrix4d& start);
    void computeCentroids();

    double totalWeight = 0.0;
    Eigen::Vector3d movingCentroid = Eigen::Vector3d::Zero();
    Eigen::Vector3d fixedCentroid = Eigen::Vector3d::Zero();

private:
    const PairedPointsWithMetadataVector& m_paired;
    const std::vector<CorrespondenceIndex>& m_correspondences;
    const std::vector<double>& m_perSetWeights;
    std::vector<std::pair<double, std::int32_t>> m_robustResiduals;
    double m_robustScale = 0.0;
};

// Orders NaN after every number, so that selection keeps a strict weak order on any input.
bool lessNaNLast(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// The median of the values (the mean of the two middle ones for an even count), reordering them.
double median(std::vector<double>& values)
{
    const std::size_t n = values.size();
    const auto middle = values.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(values.begin(), middle, values.end(), lessNaNLast);
    if (n % 2 == 1)
        return *middle;
    const double below = *std::max_element(values.begin(), middle, lessNaNLast);
    return 0.5 * (below + *middle);
}

// The median over the point-set pairs of each pair's median residual; NaN without residuals.
// Pairs count alike whatever their size, so that a large pair cannot set the scale alone.
double medianOfMedians(const std::vector<std::pair<double, std::int32_t>>& residuals)
{
    std::vector<std::vector<double>> groups;
    for (const auto& [residual, pair] : residuals)
    {
        if (std::size_t(pair) >= groups.size())
            groups.resize(std::size_t(pair) + 1);
        groups[std::size_t(pair)].push_back(residual);
    }
    std::vector<double> medians;
    for (std::vector<double>& group : groups)
        if (!group.empty())
            medians.push_back(median(group));
    return medians.empty() ? std::numeric_limits<double>::quiet_NaN() : median(medians);
}

void WeightedCorrespondences::weighRobustly(const Eigen::Matrix4d& start)
{
    const Eigen::Matrix3d linear = start.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = start.topRightCorner<3, 1>();
    m_robustResiduals.reserve(size());
    for (std::size_t m = 0; m < size(); ++m)
        m_robustResiduals.emplace_back((linear * moving(m) + translation - fixed(m)).norm(), m_correspondences[m].first);
    // Without a positive scale (every pair's median residual 0, say for clouds already in
    // place) the robust factors are undefined: the weights stay as they are.
    const double scale = 1.4826 * medianOfMedians(m_robustResiduals);
    if (scale > 0.0 && std::isfinite(scale))
        m_robustScale = scale;
}

void WeightedCorrespondences::computeCentroids()
{
    for (std::size_t m = 0; m < size(); ++m)
    {
        const double w = weight(m);
        totalWeight += w;
        movingCentroid += w * moving(m);
        fixedCentroid += w * fixed(m);
    }
    if (totalWeight > 0.0)
    {
        movingCentroid /= totalWeight;
        fixedCentroid /= totalWeight;
    }
}

Eigen::Matrix4d affine(const Eigen::Matrix3d& linear, const Eigen::Vector3d& translation)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = linear;
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// Σ w·(q − q̄)(p − p̄)ᵀ.
Eigen::Matrix3d crossCovariance(const WeightedCorrespondences& c)
{
    Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
    for (std::size_t k = 0; k < c.size(); ++k)
        m.noalias() += (c.weight(k) * (c.fixed(k) - c.fixedCentroid)) * (c.moving(k) - c.movingCentroid).transpose();
    return m;
}

// The rotation closest to the cross-covariance (Kabsch, Umeyama): U·diag(1, 1, d)·Vᵀ with d the
// sign that rules out a reflection. `u` receives U·diag(1, 1, d) and `v` V.
Eigen::Matrix3d rotation(const Eigen::Matrix3d& covariance, Eigen::Matrix3d* u = nullptr, Eigen::Matrix3d* v = nullptr)
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const double d = svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0 ? -1.0 : 1.0;
    Eigen::Matrix3d properU = svd.matrixU();
    properU.col(2) *= d;
    if (u)
        *u = properU;
    if (v)
        *v = svd.matrixV();
    return properU * svd.matrixV().transpose();
}

// Σ w·|p − p̄|² over one side (`point` picks it).
template <class Side>
double spread(const WeightedCorrespondences& c, Side point, const Eigen::Vector3d& centroid)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k)
        sum += c.weight(k) * ((c.*point)(k) - centroid).squaredNorm();
    return sum;
}

Eigen::Matrix4d fitRigidScaling(const WeightedCorrespondences& c)
{
    const double movingSpread = spread(c, &WeightedCorrespondences::moving, c.movingCentroid);
    // All moving points coincide: no rotation or scale is defined, only the shift of the centroid.
    if (!(movingSpread > 0.0))
        return affine(Eigen::Matrix3d::Identity(), c.fixedCentroid - c.movingCentroid);
    const double scale = std::sqrt(spread(c, &WeightedCorrespondences::fixed, c.fixedCentroid) / movingSpread);
    const Eigen::Matrix3d linear = scale * rotation(crossCovariance(c));
    return affine(linear, c.fixedCentroid - linear * c.movingCentroid);
}

// Rotation and axis scales of product 1; empty when a side is too flat for three scales.
std::optional<Eigen::Matrix4d> fitVolumePreserving(const WeightedCorrespondences& c)
{
    Eigen::Matrix3d u;
    Eigen::Matrix3d v;
    rotation(crossCovariance(c), &u, &v);
    Eigen::Array3d movingSpread = Eigen::Array3d::Zero();
    Eigen::Array3d fixedSpread = Eigen::Array3d::Zero();
    for (std::size_t k = 0; k < c.size(); ++k)
    {
        movingSpread += c.weight(k) * (v.transpose() * (c.moving(k) - c.movingCentroid)).array().square();
        fixedSpread += c.weight(k) * (u.transpose() * (c.fixed(k) - c.fixedCentroid)).array().square();
    }
    if (movingSpread.abs().minCoeff() <= 1e-5 || fixedSpread.abs().minCoeff() <= 1e-5)
        return std::nullopt;
    const Eigen::Array3d scales = (fixedSpread / movingSpread).abs().sqrt();
    const double mean = std::pow(scales.prod(), 1.0 / 3.0);
    const Eigen::Matrix3d linear = u * (scales / mean).matrix().asDiagonal() * v.transpose();
    return affine(linear, c.fixedCentroid - linear * c.movingCentroid);
}

// Least squares over rows scaled by w (so w² in the squared residual). The twelve-column system
// is block-diagonal, three copies of one n x 4 system: solved as that, with the rank threshold
// of the whole system.
std::optional<Eigen::Matrix4d> fitFullAffine(const WeightedCorrespondences& c)
{
    const Eigen::Index n = Eigen::Index(c.size());
    if (n <= 3)
        return std::nullopt;
    Eigen::MatrixX4d system(n, 4);
    Eigen::MatrixX3d rightHandSide(n, 3);
    for (Eigen::Index m = 0; m < n; ++m)
    {
        const double w = c.weight(std::size_t(m));
        system.row(m) << w * c.moving(std::size_t(m)).transpose(), w;
        rightHandSide.row(m) = w * c.fixed(std::size_t(m)).transpose();
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixX4d> qr(system);
    qr.setThreshold(std::numeric_limits<double>::epsilon() * 12.0);
    if (qr.rank() < 4)
        return std::nullopt;
    const Eigen::Matrix<double, 4, 3> solution = qr.solve(rightHandSide);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRows<3>() = solution.transpose();
    return m;
}

Eigen::Matrix4d fitModel(Model model, const WeightedCorrespondences& c)
{
    switch (model)
    {
    case Model::Translation:
        return affine(Eigen::Matrix3d::Identity(), c.fixedCentroid - c.movingCentroid);
    case Model::Rigid:
    {
        const Eigen::Matrix3d r = rotation(crossCovariance(c));
        return affine(r, c.fixedCentroid - r * c.movingCentroid);
    }
    case Model::VolumePreserving:
        if (const std::optional<Eigen::Matrix4d> fitted = fitVolumePreserving(c))
            return *fitted;
        return fitRigidScaling(c);
    case Model::FullAffine:
        if (const std::optional<Eigen::Matrix4d> fitted = fitFullAffine(c))
            return *fitted;
        return fitRigidScaling(c);
    case Model::RigidScaling:
    default:
        return fitRigidScaling(c);
    }
}
}    // namespace

template <DeformationModel Model>
bool fitMatrixToPoints(const PairedPointsWithMetadataVector& paired, const Eigen::Matrix4d& start,
                       const std::vector<CorrespondenceIndex>& correspondences, Eigen::Matrix4d& output,
                       const std::vector<double>& perSetWeights, bool robust)
{
    WeightedCorrespondences c(paired, correspondences, perSetWeights);
    if (robust)
        c.weighRobustly(start);
    c.computeCentroids();
    // Without weight there is nothing to fit: the hypothesis stays.
    if (!(c.totalWeight > 0.0))
    {
        output = start;
        return true;
    }
    output = fitModel(Model, c);
    return true;
}

template bool fitMatrixToPoints<DeformationModel::Translation>(const PairedPointsWithMetadataVector&,
                                                               const Eigen::Matrix4d&,
                                                               const std::vector<CorrespondenceIndex>&,
                                                               Eigen::Matrix4d&, const std::vector<double>&, bool);
template bool fitMatrixToPoints<DeformationModel::Rigid>(const PairedPointsWithMetadataVector&, const Eigen::Matrix4d&,
                                                         const std::vector<CorrespondenceIndex>&, Eigen::Matrix4d&,
                                                         const std::vector<double>&, bool);
template bool fitMatrixToPoints<DeformationModel::RigidScaling>(const PairedPointsWithMetadataVector&,
                                                                const Eigen::Matrix4d&,
                                                                const std::vector<CorrespondenceIndex>&,
                                                                Eigen::Matrix4d&, const std::vector<double>&, bool);
template bool fitMatrixToPoints<DeformationModel::VolumePreserving>(const PairedPointsWithMetadataVector&,
                                                                    const Eigen::Matrix4d&,
                                                                    const std::vector<CorrespondenceIndex>&,
                                                                    Eigen::Matrix4d&, const std::vector<double>&, bool);
template bool fitMatrixToPoints<DeformationModel::FullAffine>(const PairedPointsWithMetadataVector&,
                                                              const Eigen::Matrix4d&,
                                                              const std::vector<CorrespondenceIndex>&,
                                                              Eigen::Matrix4d&, const std::vector<double>&, bool);
}    // namespace Revududu::ASCRegistrationMethods::ICPUtils
