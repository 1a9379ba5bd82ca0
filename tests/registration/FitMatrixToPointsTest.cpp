/*
 * Checks the matrices fitMatrixToPoints returns for its deformation models, and how
 * PairedPointsWithMetadataVector numbers points across sets. The tests go through the local fit
 * helper, which pairs the sets, fills in default weights and requires the call to succeed.
 * Expected values come from independent routes: Eigen::umeyama, closed formulas, normal equations
 * built by hand, or another model when a fallback is expected. Exact comparisons mark cases where
 * two calls must end in the same computation, tolerances those where rounding may differ.
 */
#include "registration/ICPUtils.h"

#include "tests/registration/ICPTestPoints.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods::ICPUtils;
using Revududu::Testing::ICPTestPoints;

namespace
{
// One call of the fit of `Model` over every correspondence of the given sets.
template <DeformationModel Model>
Eigen::Matrix4d fit(const std::vector<std::vector<Eigen::Vector3d>>& moving,
                    const std::vector<std::vector<Eigen::Vector3d>>& fixed, bool robust = false,
                    std::vector<std::vector<double>> weights = {}, std::vector<double> perSet = {},
                    const Eigen::Matrix4d& start = Eigen::Matrix4d::Identity())
{
    const ICPTestPoints::Sets movingSets = ICPTestPoints::sets(moving);
    const ICPTestPoints::Sets fixedSets = ICPTestPoints::sets(fixed);
    // Empty means "use the default": weight 1 for each correspondence here, and 1.0 for each set
    // below. An explicit {0.0} is not empty and therefore stays zero.
    if (weights.empty())
        weights = ICPTestPoints::unitWeights(movingSets);
    if (perSet.empty())
        perSet.assign(moving.size(), 1.0);
    const PairedPointsWithMetadataVector paired(movingSets, fixedSets, weights);
    // The filler keeps an output that was never written from passing for a valid result such as
    // the identity or the start matrix.
    Eigen::Matrix4d output = Eigen::Matrix4d::Constant(-7.0);
    // Success is expected for degenerate input too, since those tests also call this helper.
    EXPECT_TRUE(fitMatrixToPoints<Model>(paired, start, allCorrespondences(paired), output, perSet, robust));
    return output;
}

// Puts one point in each column, the layout Eigen::umeyama takes.
Eigen::Matrix3Xd columns(const std::vector<Eigen::Vector3d>& points)
{
    Eigen::Matrix3Xd m(3, Eigen::Index(points.size()));
    for (std::size_t k = 0; k < points.size(); ++k)
        m.col(Eigen::Index(k)) = points[k];
    return m;
}

// Sum of squared distances from the centroid, not divided by the count. For (0,0,0) and (2,0,0)
// the centroid is (1,0,0) and the result 2. A ratio of two spreads is a variance ratio only when
// both clouds have the same size.
double spread(const std::vector<Eigen::Vector3d>& points)
{
    const Eigen::Matrix3Xd m = columns(points);
    return (m.colwise() - m.rowwise().mean()).squaredNorm();
}

// Shared by several tests; those that need a scale change a copy.
const Eigen::Matrix4d motion = ICPTestPoints::rigid(35.0, {1, -2, 0.5}, {12, -4, 7});
}    // namespace

// On noisy data the rigid fit must match Umeyama's least-squares solution without scale. The
// mirrored target is the hard case: the best orthogonal map is then a reflection with determinant
// -1, and the fit must still return a proper rotation.
TEST(FitMatrixToPointsTest, RigidEqualsUmeyamaOnNoisyDataAndStaysARotationForAMirroredTarget)
{
    const auto moving = ICPTestPoints::cloud(300, 1);
    const auto target = ICPTestPoints::noisy(ICPTestPoints::mapped(motion, moving), 0.8, 2);
    const Eigen::Matrix4d ours = fit<DeformationModel::Rigid>({moving}, {target});
    const Eigen::Matrix4d umeyama = Eigen::umeyama(columns(moving), columns(target), false);
    EXPECT_LT((ours - umeyama).cwiseAbs().maxCoeff(), 1e-12);

    auto mirrored = moving;
    for (Eigen::Vector3d& p : mirrored)
        p.x() = -p.x();
    const Eigen::Matrix4d toMirror = fit<DeformationModel::Rigid>({moving}, {mirrored});
    // A reflection would give -1 here, and a scale other than 1 would also move the determinant
    // away from 1.
    EXPECT_NEAR((toMirror.topLeftCorner<3, 3>().determinant()), 1.0, 1e-12);
    EXPECT_LT((toMirror - Eigen::umeyama(columns(moving), columns(mirrored), false)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ(toMirror.row(3), (Eigen::RowVector4d(0, 0, 0, 1)));
}

// The expected scale is the square root of the ratio of the two spreads. It is symmetric: swapping
// moving and fixed inverts it. Umeyama's scale minimises the residual in one direction, so the two
// agree on exact data and part once there is noise.
TEST(FitMatrixToPointsTest, RigidScalingTakesHornsSymmetricScaleNotUmeyamasLeastSquaresScale)
{
    const auto moving = ICPTestPoints::cloud(300, 3);
    Eigen::Matrix4d scaled = motion;
    scaled.topLeftCorner<3, 3>() *= 2.5;

    const auto exact = ICPTestPoints::mapped(scaled, moving);
    const Eigen::Matrix4d noiseFree = fit<DeformationModel::RigidScaling>({moving}, {exact});
    EXPECT_LT((noiseFree - scaled).cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_LT((Eigen::umeyama(columns(moving), columns(exact), true) - scaled).cwiseAbs().maxCoeff(), 1e-10);

    const auto noisy = ICPTestPoints::noisy(exact, 3.0, 4);
    const Eigen::Matrix4d ours = fit<DeformationModel::RigidScaling>({moving}, {noisy});
    // The linear part is a scale times a rotation, so its determinant is the scale cubed: 2.5
    // gives 15.625, and the cube root returns 2.5.
    const double scale = std::cbrt(ours.topLeftCorner<3, 3>().determinant());
    EXPECT_NEAR(scale, std::sqrt(spread(noisy) / spread(moving)), 1e-12);
    const double umeyamaScale =
        std::cbrt(Eigen::umeyama(columns(moving), columns(noisy), true).topLeftCorner<3, 3>().determinant());
    // Requires a visible gap between the two definitions; without it the check above could not
    // tell which one the fit uses.
    EXPECT_GT(std::abs(scale - umeyamaScale), 1e-3);

    // Doubling about the origin makes the spread four times as large, so the scale is 2. The
    // centroid doubles as well, which leaves a translation of zero.
    auto doubled = moving;
    for (Eigen::Vector3d& p : doubled)
        p *= 2.0;
    Eigen::Matrix4d twice = Eigen::Matrix4d::Identity();
    twice.topLeftCorner<3, 3>() *= 2.0;
    EXPECT_LT((fit<DeformationModel::RigidScaling>({moving}, {doubled}) - twice).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(FitMatrixToPointsTest, VolumePreservingRecoversAxisScalesAndFallsBackForFlatSets)
{
    std::vector<Eigen::Vector3d> cube;
    // The three low bits of k choose the sign on each axis. For k = 5 the signs are (1, -1, 1),
    // which gives the corner (13, -12, 15). The corners spread equally along all axes about the
    // centre (3, -2, 5).
    for (int k = 0; k < 8; ++k)
        cube.push_back(Eigen::Vector3d(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1) * 10.0 +
                       Eigen::Vector3d(3, -2, 5));
    const Eigen::Matrix3d r1 = ICPTestPoints::rigid(30, {1, 2, 3}, {0, 0, 0}).topLeftCorner<3, 3>();
    const Eigen::Matrix3d r2 = ICPTestPoints::rigid(-50, {-2, 1, 1}, {0, 0, 0}).topLeftCorner<3, 3>();
    Eigen::Matrix4d stretch = Eigen::Matrix4d::Identity();
    // The axis scales multiply to 2 * 0.5 * 1 = 1, so the map keeps volume and the model can
    // reproduce it exactly.
    stretch.topLeftCorner<3, 3>() = r1 * Eigen::Vector3d(2, 0.5, 1).asDiagonal() * r2.transpose();
    stretch.topRightCorner<3, 1>() = Eigen::Vector3d(-4, 9, 1);
    EXPECT_LT((fit<DeformationModel::VolumePreserving>({cube}, {ICPTestPoints::mapped(stretch, cube)}) - stretch)
                  .cwiseAbs()
                  .maxCoeff(),
              1e-12);

    const auto cloud = ICPTestPoints::cloud(50, 5);
    auto doubled = cloud;
    for (Eigen::Vector3d& p : doubled)
        p *= 2.0;
    // A uniform scale of 2 has no volume-preserving part, so the linear part must stay the
    // identity. The translation then joins the centroids: twice the mean minus the mean is the
    // mean itself.
    const Eigen::Matrix4d uniform = fit<DeformationModel::VolumePreserving>({cloud}, {doubled});
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : cloud)
        mean += p / double(cloud.size());
    EXPECT_LT((uniform.topLeftCorner<3, 3>() - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((uniform.topRightCorner<3, 1>() - mean).cwiseAbs().maxCoeff(), 1e-12);

    // With z constant the moving set has no extent along one axis, so an axis scale there is
    // undetermined. The fit must then give exactly the RigidScaling matrix.
    auto flat = cloud;
    for (Eigen::Vector3d& p : flat)
        p.z() = 4.0;
    const auto target = ICPTestPoints::noisy(ICPTestPoints::mapped(motion, flat), 0.5, 6);
    EXPECT_EQ(fit<DeformationModel::VolumePreserving>({flat}, {target}),
              fit<DeformationModel::RigidScaling>({flat}, {target}));
}

TEST(FitMatrixToPointsTest, FullAffineIsExactOrTheWeightSquaredLeastSquaresSolution)
{
    Eigen::Matrix4d affine = Eigen::Matrix4d::Identity();
    // Values fill row by row, three linear entries and then the translation, which is (4, -3, 2).
    affine.topRows<3>() << 1.2, 0.3, -0.1, 4, -0.2, 0.8, 0.5, -3, 0.1, 0.4, 1.5, 2;
    // The first four points do not share a plane, which is what fixes all twelve affine entries;
    // the fifth adds redundancy.
    const std::vector<Eigen::Vector3d> five = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {3, 7, -2}};
    EXPECT_LT((fit<DeformationModel::FullAffine>({five}, {ICPTestPoints::mapped(affine, five)}) - affine)
                  .cwiseAbs()
                  .maxCoeff(),
              1e-12);

    // Two sets with per-set weights 2 and 1 and uneven correspondence weights, inconsistent data.
    const auto a = ICPTestPoints::cloud(40, 7);
    const auto b = ICPTestPoints::cloud(30, 8);
    const auto aTarget = ICPTestPoints::noisy(ICPTestPoints::mapped(affine, a), 2.0, 9);
    const auto bTarget = ICPTestPoints::noisy(ICPTestPoints::mapped(motion, b), 2.0, 10);
    std::vector<std::vector<double>> weights(2);
    // Cycles through 0.5, 1.5 and 2.5, so a fit that ignored the weights would miss the oracle.
    for (std::size_t k = 0; k < a.size(); ++k)
        weights[0].push_back(0.5 + double(k % 3));
    for (std::size_t k = 0; k < b.size(); ++k)
        weights[1].push_back(1.0 + 0.1 * double(k % 5));
    const Eigen::Matrix4d ours = fit<DeformationModel::FullAffine>({a, b}, {aTarget, bTarget}, false, weights, {2.0, 1.0});

    // Oracle: the normal equations of Σ w²·|A·p + t − q|², solved by Cholesky.
    Eigen::Matrix4d normal = Eigen::Matrix4d::Zero();
    Eigen::Matrix<double, 4, 3> moment = Eigen::Matrix<double, 4, 3>::Zero();
    auto add = [&](const std::vector<Eigen::Vector3d>& p, const std::vector<Eigen::Vector3d>& q,
                   const std::vector<double>& w, double perSet) {
        for (std::size_t k = 0; k < p.size(); ++k)
        {
            // The correspondence weight and the set weight are multiplied before squaring. A
            // weight of 1.5 in the set weighted 2 counts as 3 squared, which is 9.
            const double w2 = std::pow(w[k] * perSet, 2);
            // The appended 1 lets the same linear system solve for the translation along with the
            // matrix.
            const Eigen::Vector4d x = p[k].homogeneous();
            normal += w2 * x * x.transpose();
            moment += w2 * x * q[k].transpose();
        }
    };
    add(a, aTarget, weights[0], 2.0);
    add(b, bTarget, weights[1], 1.0);
    Eigen::Matrix4d oracle = Eigen::Matrix4d::Identity();
    // The solution is 4x3 with one column per target coordinate; transposed, it becomes the upper
    // 3x4 block, and the last row stays (0, 0, 0, 1).
    oracle.topRows<3>() = normal.llt().solve(moment).transpose();
    EXPECT_LT((ours - oracle).cwiseAbs().maxCoeff(), 1e-10);

    // Three points always lie in a plane, so they cannot determine an affine map and the
    // RigidScaling result is expected.
    const std::vector<Eigen::Vector3d> three(five.begin(), five.begin() + 3);
    const auto threeTarget = ICPTestPoints::mapped(affine, three);
    EXPECT_EQ(fit<DeformationModel::FullAffine>({three}, {threeTarget}),
              fit<DeformationModel::RigidScaling>({three}, {threeTarget}));
    // Here there are enough points, but all have z = 1. The fallback must therefore depend on the
    // shape of the set and not just on its size.
    const std::vector<Eigen::Vector3d> coplanar = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {7, 7, 1}, {2, 9, 1}};
    const auto coplanarTarget = ICPTestPoints::noisy(ICPTestPoints::mapped(affine, coplanar), 0.3, 11);
    EXPECT_EQ(fit<DeformationModel::FullAffine>({coplanar}, {coplanarTarget}),
              fit<DeformationModel::RigidScaling>({coplanar}, {coplanarTarget}));
}

TEST(FitMatrixToPointsTest, RobustScaleIsTheMedianOfPerSetMediansAndZeroWeightedSetsStillCount)
{
    // Moving points at the origin, fixed points at their residual along x: the translation fit
    // is the robustly weighted mean residual.
    auto along = [](std::vector<double> residuals) {
        // Starting from the identity with the moving points at the origin, each fixed point's
        // distance is its residual.
        std::vector<Eigen::Vector3d> points;
        for (double r : residuals)
            points.emplace_back(r, 0, 0);
        return points;
    };
    const std::vector<Eigen::Vector3d> origin2(2, Eigen::Vector3d::Zero());
    const std::vector<Eigen::Vector3d> origin3(3, Eigen::Vector3d::Zero());
    // The set medians are 2 for {1, 3} and 4 for {2, 4, 10}; their median is 3, which the factor
    // turns into the scale.
    const double scale = 1.4826 * 3.0;
    EXPECT_NEAR(scale, 4.4478, 1e-12);
    // The inner fraction is the robust weight and the outer square is the squaring that least
    // squares applies to weights. At r = 10, (10 / 4.4478)² is about 5.055, so the weight is 1 /
    // 6.055 and its square about 0.0273.
    auto kept = [&](double r) { return std::pow(1.0 / (1.0 + std::pow(r / scale, 2)), 2); };
    EXPECT_NEAR(kept(10.0), 0.02728, 5e-6);

    double sum = 0.0;
    double total = 0.0;
    for (double r : {1.0, 3.0, 2.0, 4.0, 10.0})
    {
        sum += kept(r) * r;
        total += kept(r);
    }
    // The medians are 2 and 4 in whatever order the residuals come.
    for (const std::vector<double>& second : {std::vector<double>{2, 4, 10}, {10, 2, 4}, {4, 10, 2}})
    {
        SCOPED_TRACE(::testing::PrintToString(second));
        const Eigen::Matrix4d both =
            fit<DeformationModel::Translation>({origin2, origin3}, {along({1, 3}), along(second)}, true);
        // Entry (0, 3) is the translation along x, here the weighted mean of all five residuals.
        EXPECT_NEAR(both(0, 3), sum / total, 1e-12);
    }

    // Set 1 weighs nothing but its median 4 still sets the scale with set 0's median 2.
    const Eigen::Matrix4d firstOnly = fit<DeformationModel::Translation>(
        {origin2, origin3}, {along({1, 3}), along({2, 4, 10})}, true, {}, {1.0, 0.0});
    // Just the residuals 1 and 3 enter the mean, yet kept still uses the scale built from 3.
    // Dropping the zero-weighted set would build it from 2 and give another value.
    EXPECT_NEAR(firstOnly(0, 3), (kept(1) * 1 + kept(3) * 3) / (kept(1) + kept(3)), 1e-12);
}

// Input that cannot determine a matrix must still give a defined one: the start when nothing has
// weight, a plain shift when the moving points coincide, and the identity when there is no
// residual to derive a robust scale from.
TEST(FitMatrixToPointsTest, DegenerateDataGiveDefinedMatricesWithoutNaN)
{
    // Differs from the identity, so returning the start can be told apart from returning a default
    // matrix.
    const Eigen::Matrix4d start = ICPTestPoints::rigid(10, {0, 0, 1}, {1, 2, 3});
    // No correspondence, or no weight: the starting matrix stays.
    EXPECT_EQ(fit<DeformationModel::Rigid>({{}}, {{}}, true, {}, {}, start), start);
    const auto cloud = ICPTestPoints::cloud(20, 12);
    EXPECT_EQ(fit<DeformationModel::FullAffine>({cloud}, {cloud}, false, {}, {0.0}, start), start);

    // All moving points equal: the shift between the centroids, for every model that falls back.
    const std::vector<Eigen::Vector3d> same(6, Eigen::Vector3d(1, 1, 1));
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    shift.topRightCorner<3, 1>() = Eigen::Vector3d(2, -1, 0.5);
    const auto target = ICPTestPoints::noisy(ICPTestPoints::mapped(shift, same), 0.5, 13);
    // The noise moves the target's centroid, so the expected translation comes from the actual
    // mean and not from the shift itself.
    Eigen::Vector3d targetMean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& q : target)
        targetMean += q / 6.0;
    for (const Eigen::Matrix4d& m : {fit<DeformationModel::RigidScaling>({same}, {target}),
                                     fit<DeformationModel::VolumePreserving>({same}, {target}),
                                     fit<DeformationModel::FullAffine>({same}, {target})})
    {
        // Points without any spread carry no information on rotation or scale, so the linear part
        // must be exactly the identity.
        EXPECT_EQ((m.topLeftCorner<3, 3>()), Eigen::Matrix3d::Identity());
        EXPECT_LT((m.topRightCorner<3, 1>() - (targetMean - Eigen::Vector3d(1, 1, 1))).norm(), 1e-12);
    }

    // Identical clouds under the identity: every residual 0, so no robust scale; the weights stay.
    for (const Eigen::Matrix4d& m : {fit<DeformationModel::Rigid>({cloud}, {cloud}, true),
                                     fit<DeformationModel::FullAffine>({cloud}, {cloud}, true)})
        EXPECT_LT((m - Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff(), 1e-12);
}

// The start serves to measure the residuals that robust weights are built from. With those weights
// off, two different starts must give exactly equal matrices.
TEST(FitMatrixToPointsTest, WithoutRobustWeightingTheStartDoesNotMatter)
{
    const auto moving = ICPTestPoints::cloud(100, 14);
    const auto target = ICPTestPoints::noisy(ICPTestPoints::mapped(motion, moving), 1.0, 15);
    EXPECT_EQ(fit<DeformationModel::Rigid>({moving}, {target}, false, {}, {}, motion),
              fit<DeformationModel::Rigid>({moving}, {target}, false));
    // With robust weighting on, residuals measured from motion and from the identity differ, and
    // so do the weights and the fitted matrices.
    EXPECT_NE(fit<DeformationModel::Rigid>({moving}, {target}, true, {}, {}, motion),
              fit<DeformationModel::Rigid>({moving}, {target}, true));
}

TEST(PairedPointsWithMetadataVectorTest, OffsetsRunOverTheMovingSetSizes)
{
    const auto moving = ICPTestPoints::sets({ICPTestPoints::cloud(3, 1), {}, ICPTestPoints::cloud(2, 2)});
    const auto weights = ICPTestPoints::unitWeights(moving);
    const PairedPointsWithMetadataVector paired(moving, moving, weights);
    // Each entry is the number of points before that set, and the last is the total. Sizes 3, 0
    // and 2 give 0, 3, 3, 5; the empty set shows up as a repeated offset.
    EXPECT_EQ(paired.offsets, (std::vector<std::int32_t>{0, 3, 3, 5}));
    // Pairs are (set, point within the set) in set order; the empty set 1 contributes none.
    EXPECT_EQ(allCorrespondences(paired),
              (std::vector<CorrespondenceIndex>{{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}}));

    const ICPTestPoints::Sets none;
    const std::vector<std::vector<double>> noWeights;
    // Even without sets the leading 0 remains, so there is always one more offset than there are
    // sets.
    EXPECT_EQ(PairedPointsWithMetadataVector(none, none, noWeights).offsets, std::vector<std::int32_t>{0});
}
