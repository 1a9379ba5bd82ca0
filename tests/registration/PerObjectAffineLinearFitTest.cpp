/*
 * Tests a fit that finds one matrix per pair of point sets while the other pairs weigh in through
 * `outsideInfluence`. At one, each matrix equals the global fit over all pairs; at zero, each pair
 * is fitted by itself, except that robust weighting still takes its scale from the residuals of
 * all. The reference matrices come from AffineLinearFit, run on both pairs or on a single one.
 * Several calls pass the same hypothesis as start and as output, so the fit has to cope with that
 * aliasing.
 */
#include "registration/AffineLinearFit.h"
#include "registration/PerObjectAffineLinearFit.h"

#include "tests/registration/ICPTestPoints.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::ASCRegistrationMethods::ICPUtils::DeformationModel;
using Revududu::Testing::ICPTestPoints;

namespace
{
// Two clouds with different motions, 20° about x and -15° about (0, 1, 1), so no single rigid
// matrix suits both and a joint fit differs clearly from separate ones. The noise keeps the
// residuals above zero.
struct TwoObjects
{
    TwoObjects()
    {
        // The sizes differ, 60 and 40 points, so that mixing up the two sets would show.
        const auto first = ICPTestPoints::cloud(60, 1);
        const auto second = ICPTestPoints::cloud(40, 2);
        moving = ICPTestPoints::sets({first, second});
        fixed = ICPTestPoints::sets(
            {ICPTestPoints::noisy(ICPTestPoints::mapped(ICPTestPoints::rigid(20, {1, 0, 0}, {5, 0, 0}), first), 0.5, 3),
             ICPTestPoints::noisy(ICPTestPoints::mapped(ICPTestPoints::rigid(-15, {0, 1, 1}, {0, -4, 2}), second), 0.5,
                                  4)});
        weights = ICPTestPoints::unitWeights(moving);
    }

    ICPTestPoints::Sets moving;
    ICPTestPoints::Sets fixed;
    std::vector<std::vector<double>> weights;
};

using RigidPerObject = PerObjectAffineLinearFit<DeformationModel::Rigid>;
}    // namespace

TEST(PerObjectAffineLinearFitTest, OutsideInfluenceOneIsTheGlobalFitAndZeroFitsEachPairAlone)
{
    const TwoObjects data;
    const ICPUtils::PairedPointsWithMetadataVector paired(data.moving, data.fixed, data.weights);
    const auto all = ICPUtils::allCorrespondences(paired);
    const Eigen::Matrix4d start = ICPTestPoints::rigid(5, {0, 0, 1}, {1, 1, 1});

    // `outsideInfluence` is left as constructed, which has to act as full influence.
    RigidPerObject coupled(2);
    PerObjectAffineHypothesis out;
    EXPECT_TRUE(coupled.fit(paired, {{start, start}}, all, out));
    // Compared with == below: at full influence the result has to be the global matrix itself, not
    // one close to it.
    const Eigen::Matrix4d global = AffineLinearFit<DeformationModel::Rigid>(2).fitStep(paired, start, all);
    ASSERT_EQ(out.matrices.size(), 2u);
    EXPECT_EQ(out.matrices[0], global);
    EXPECT_EQ(out.matrices[1], global);

    RigidPerObject separate(2);
    separate.outsideInfluence.setValue(0.0);
    // Without robust weights the residuals of the other pair have no way into a pair's fit.
    separate.robust.setValue(false);
    // More entries than pairs are cut; the fits start from the identity.
    PerObjectAffineHypothesis own{std::vector<Eigen::Matrix4d>(3, start)};
    separate.fit(paired, own, all, own);
    ASSERT_EQ(own.matrices.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const ICPTestPoints::Sets moving{data.moving[i]};
        const ICPTestPoints::Sets fixed{data.fixed[i]};
        const auto weights = ICPTestPoints::unitWeights(moving);
        // The same pair, alone in its own collection, gives the reference. The tolerance of 1e-12
        // leaves room for round-off.
        const ICPUtils::PairedPointsWithMetadataVector alone(moving, fixed, weights);
        AffineLinearFit<DeformationModel::Rigid> single(1);
        single.robust = false;
        EXPECT_LT((own.matrices[i] - single.fitStep(alone, start, ICPUtils::allCorrespondences(alone)))
                      .cwiseAbs()
                      .maxCoeff(),
                  1e-12);
    }

    // Robust: the other pair's residuals still set the scale although it weighs nothing.
    RigidPerObject robust(2);
    robust.outsideInfluence.setValue(0.0);
    // Starts without matrices, fewer than there are pairs, so the fit has to fill up the missing
    // ones.
    PerObjectAffineHypothesis filled;
    robust.fit(paired, filled, all, filled);
    // Moves the second fixed set by 30 along z and leaves the first pair as it was. The first
    // matrix has to change all the same, because the larger residuals widen the common scale.
    ICPTestPoints::Sets far = data.fixed;
    for (Eigen::Vector3d& q : far[1].points)
        q += Eigen::Vector3d(0, 0, 30);
    const ICPUtils::PairedPointsWithMetadataVector farPaired(data.moving, far, data.weights);
    PerObjectAffineHypothesis farFit;
    robust.fit(farPaired, farFit, all, farFit);
    EXPECT_GT((farFit.matrices[0] - filled.matrices[0]).cwiseAbs().maxCoeff(), 1e-9);

    // One matrix but no pairs: the surplus entry is cut, the list ends empty and the fit still
    // reports success.
    PerObjectAffineHypothesis none{{start}};
    const ICPTestPoints::Sets empty;
    const std::vector<std::vector<double>> noWeights;
    EXPECT_TRUE(separate.fit(ICPUtils::PairedPointsWithMetadataVector(empty, empty, noWeights), none, {}, none));
    EXPECT_TRUE(none.matrices.empty());
}

TEST(PerObjectAffineLinearFitTest, ConstructionSizesTheWeightsAndInverseInvertsEachMatrix)
{
    // One weight of 1 per object; with no objects the list is empty.
    EXPECT_EQ(RigidPerObject(3).weights.value(), (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_TRUE(RigidPerObject(0).weights.value().empty());

    // Along x, `m` maps x to 2x + 2, so the inverse is 0.5x - 1. Such powers of two are exact in
    // floating point, which is why the matrices can be compared with ==.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() *= 2.0;
    m(0, 3) = 2.0;
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    expected.topLeftCorner<3, 3>() *= 0.5;
    expected(0, 3) = -1.0;
    const PerObjectAffineHypothesis inverted = PerObjectAffineHypothesis{{m, Eigen::Matrix4d::Identity()}}.inverse();
    ASSERT_EQ(inverted.matrices.size(), 2u);
    EXPECT_EQ(inverted.matrices[0], expected);
    EXPECT_EQ(inverted.matrices[1], Eigen::Matrix4d::Identity());
    // Inverting a hypothesis without matrices gives another without matrices.
    EXPECT_TRUE(PerObjectAffineHypothesis{}.inverse().matrices.empty());
}
