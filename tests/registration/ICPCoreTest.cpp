/*
 * Checks the nearest-point search and the iteration engine of ICP on synthetic point sets whose
 * motion is known or whose answer can be worked out by hand. A search is prepared with initCaches,
 * run with a transform and its inverse, and then read through its paired points and weights. The
 * engine is either stepped through singleIteration, where the caller carries the hypothesis along,
 * or run whole through compute, which moves the moving sets in place. The stepped form is the
 * reference for how many iterations compute ran and which hypothesis it applied.
 */
#include "registration/ICPCore.h"

#include "tests/registration/ICPTestPoints.h"

#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::ASCRegistrationMethods::ICPUtils::CorrespondenceDirection;
using Revududu::ASCRegistrationMethods::ICPUtils::DeformationModel;
using Revududu::Testing::ICPTestPoints;

namespace
{
using RigidFit = AffineLinearFit<DeformationModel::Rigid>;

// Walks the sets and points of a and looks up the same indices in b, so b needs at least the shape
// of a, with corresponding points in the same order. With no points at all the result is 0.
double largestDistance(const ICPTestPoints::Sets& a, const ICPTestPoints::Sets& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < a[i].points.size(); ++k)
            largest = std::max(largest, (a[i].points[k] - b[i].points[k]).norm());
    return largest;
}

// A fit without robust weighting, and the moving sets after k iterations run one by one.
ICPTestPoints::Sets afterIterations(const ICPTestPoints::Sets& fixed, ICPTestPoints::Sets moving, int k,
                                    std::vector<double>* changes = nullptr)
{
    RigidFit fit(int(fixed.size()));
    fit.robust = false;
    ICPCore<RigidFit> engine(fit, fixed, moving);
    engine.initCaches();
    Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
    for (int n = 0; n < k; ++n)
    {
        // A hypothesis is the whole transform from the original moving points, not an increment,
        // so next replaces h and is not multiplied onto it.
        const Eigen::Matrix4d next = engine.singleIteration(h);
        if (changes)
            changes->push_back((next - h).norm());
        h = next;
    }
    for (auto& set : moving)
        set.points = ICPTestPoints::mapped(h, set.points);
    return moving;
}

// Lets the engine run on its own with the same non-robust fit as afterIterations, so the two
// results can be compared point by point. The moving sets are taken by value and the moved copy is
// returned.
ICPTestPoints::Sets runEngine(const ICPTestPoints::Sets& fixed, ICPTestPoints::Sets moving, double maxIterations)
{
    RigidFit fit(int(fixed.size()));
    fit.robust = false;
    ICPCore<RigidFit> engine(fit, fixed, moving);
    engine.maxIterations.setValue(maxIterations);
    engine.compute();
    return moving;
}
}    // namespace

TEST(ICPCorrespondenceSearchTest, TargetsChosenSeveralTimesWeighEachChoiceCToTheMinusOnePointFive)
{
    // The first three moving points are all at distance 1 from the origin and choose it; the last
    // two choose (100, 0, 0). With c = 3 the weight is 3^-1.5 = 0.19245, with c = 2 it is 2^-1.5 =
    // 0.35355.
    const auto fixed = ICPTestPoints::sets({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}});
    const auto moving = ICPTestPoints::sets({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {99, 0, 0}, {101, 0, 0}}});
    ICPCorrespondenceSearch search;
    search.initCaches(fixed, moving, CorrespondenceDirection::ProjectOntoFixed);
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    search.search(fixed, moving, CorrespondenceDirection::ProjectOntoFixed, {&identity, 1}, {&identity, 1});
    const std::vector<double>& w = search.pairWeights()[0];
    ASSERT_EQ(w.size(), 5u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(w[std::size_t(k)], 0.19245, 5e-6);
    EXPECT_NEAR(w[3], 0.35355, 5e-6);
    EXPECT_EQ(w[3], std::pow(2.0, -1.5));
    // The unchosen fixed point (0, 100, 0) gives no correspondence; the moving side is unmapped.
    EXPECT_EQ(search.pairedMoving()[0].points, moving[0].points);
    EXPECT_EQ(search.pairedFixed()[0].points[4], Eigen::Vector3d(100, 0, 0));
}

TEST(ICPCorrespondenceSearchTest, AnyThreadCountGivesTheSameIterationsBitForBit)
{
    const auto points = ICPTestPoints::cloud(30000, 11);
    const auto fixed = ICPTestPoints::sets({ICPTestPoints::noisy(
        ICPTestPoints::mapped(ICPTestPoints::rigid(8, {1, -1, 2}, {3, 1, -2}), points), 0.3, 12)});
    const auto moving = ICPTestPoints::sets({points});
    // The thread count set below would outlive the test, so the previous one is kept and put back.
    const int threads = omp_get_max_threads();
    for (CorrespondenceDirection direction : {CorrespondenceDirection::ProjectOntoFixed, CorrespondenceDirection::Symmetric})
    {
        std::vector<std::vector<Eigen::Vector3d>> pairedFixed;
        for (int t : {1, 4})
        {
            omp_set_num_threads(t);
            ICPCorrespondenceSearch search;
            search.initCaches(fixed, moving, direction);
            RigidFit fit(1);
            fit.robust = false;
            Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
            for (int n = 0; n < 4; ++n)
            {
                // The inverse has to follow h in each round, since the Symmetric direction also
                // queries fixed points against the moving side through it.
                const Eigen::Matrix4d inverse = h.inverse();
                search.search(fixed, moving, direction, {&h, 1}, {&inverse, 1});
                const ICPUtils::PairedPointsWithMetadataVector paired(search.pairedMoving(), search.pairedFixed(),
                                                                      search.pairWeights());
                h = fit.fitStep(paired, h, search.correspondences());
            }
            // The pairs of the fourth search depend on the three fits before it, so a difference
            // in an earlier transform can carry through to here.
            pairedFixed.push_back(search.pairedFixed()[0].points);
        }
        omp_set_num_threads(threads);
        EXPECT_EQ(pairedFixed[0], pairedFixed[1]);
    }
}

TEST(ICPCorrespondenceSearchTest, APairWhoseSearchedSideIsNotFiniteSitsOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One NaN point in the searched fixed set takes the whole first pair out, even though (0, 0,
    // 0) in it is finite. The second pair is unaffected and still matches (4, 0, 0) to (5, 0, 0).
    const auto fixed = ICPTestPoints::sets({{{0, 0, 0}, {nan, 0, 0}}, {{5, 0, 0}}});
    const auto moving = ICPTestPoints::sets({{{1, 0, 0}}, {{4, 0, 0}}});
    ICPCorrespondenceSearch search;
    search.initCaches(fixed, moving, CorrespondenceDirection::ProjectOntoFixed);
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    search.search(fixed, moving, CorrespondenceDirection::ProjectOntoFixed, {&identity, 1}, {&identity, 1});
    EXPECT_TRUE(search.pairWeights()[0].empty());
    ASSERT_EQ(search.pairedFixed()[1].points.size(), 1u);
    EXPECT_EQ(search.pairedFixed()[1].points[0], Eigen::Vector3d(5, 0, 0));
}

TEST(ICPCorrespondenceSearchTest, DirectionsSetWhichSideIsQueriedAndSymmetricAppendsFixedOntoMovingAfter)
{
    // Only the first pair has points on both sides, 7 fixed and 5 moving. The second lacks fixed
    // points and the third lacks moving ones, so their counts stay 0 in each case below.
    const auto fixed = ICPTestPoints::sets({ICPTestPoints::cloud(7, 1), {}, ICPTestPoints::cloud(4, 2)});
    const auto moving = ICPTestPoints::sets({ICPTestPoints::cloud(5, 3), ICPTestPoints::cloud(3, 4), {}});
    // Moving mapped by a shift, fixed by its inverse: the correspondences must use both.
    Eigen::Matrix4d forward = Eigen::Matrix4d::Identity();
    forward(0, 3) = 2.0;
    const Eigen::Matrix4d inverse = forward.inverse();
    struct Case
    {
        CorrespondenceDirection direction;
        std::vector<std::size_t> counts;
    };
    // Projecting onto fixed gives one correspondence per moving point, 5, and onto moving one per
    // fixed point, 7; Symmetric joins both lists, 5 + 7 = 12. The cast value 7 must yield none at
    // all.
    for (const Case& c : {Case{CorrespondenceDirection::ProjectOntoFixed, {5, 0, 0}},
                          Case{CorrespondenceDirection::ProjectOntoMoving, {7, 0, 0}},
                          Case{CorrespondenceDirection::Symmetric, {12, 0, 0}},
                          Case{CorrespondenceDirection(7), {0, 0, 0}}})
    {
        SCOPED_TRACE(int(c.direction));
        ICPCorrespondenceSearch search;
        search.initCaches(fixed, moving, c.direction);
        search.search(fixed, moving, c.direction, {&forward, 1}, {&inverse, 1});
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(search.pairWeights()[i].size(), c.counts[i]);
        EXPECT_EQ(search.correspondences().size(), c.counts[0]);
        if (c.direction != CorrespondenceDirection::Symmetric)
            continue;
        const auto& pairedMoving = search.pairedMoving()[0].points;
        const auto& pairedFixed = search.pairedFixed()[0].points;
        for (std::size_t k = 0; k < 5; ++k)
        {
            EXPECT_EQ(pairedMoving[k], moving[0].points[k]);
            // Brute force finds the expected partner: the moving point is shifted by +2 in x
            // before distances are taken, while the pair stores it unshifted.
            Eigen::Vector3d nearest = fixed[0].points[0];
            for (const Eigen::Vector3d& f : fixed[0].points)
                if ((f - (moving[0].points[k] + Eigen::Vector3d(2, 0, 0))).norm() <
                    (nearest - (moving[0].points[k] + Eigen::Vector3d(2, 0, 0))).norm())
                    nearest = f;
            EXPECT_EQ(pairedFixed[k], nearest);
        }
        // The second half begins at index 5, after the five moving queries. Here the fixed point
        // is the query, taken back by 2 in x into the frame of the moving points.
        for (std::size_t j = 0; j < 7; ++j)
        {
            EXPECT_EQ(pairedFixed[5 + j], fixed[0].points[j]);
            Eigen::Vector3d nearest = moving[0].points[0];
            const Eigen::Vector3d query = fixed[0].points[j] - Eigen::Vector3d(2, 0, 0);
            for (const Eigen::Vector3d& m : moving[0].points)
                if ((m - query).norm() < (nearest - query).norm())
                    nearest = m;
            EXPECT_EQ(pairedMoving[5 + j], nearest);
        }
    }
}

TEST(ICPCorrespondenceSearchTest, SearchInADirectionTheCachesWereNotPreparedForIndexesTheOtherSide)
{
    const auto fixed = ICPTestPoints::sets({ICPTestPoints::cloud(7, 1)});
    const auto moving = ICPTestPoints::sets({ICPTestPoints::cloud(5, 3)});
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    ICPCorrespondenceSearch prepared;
    prepared.initCaches(fixed, moving, CorrespondenceDirection::Symmetric);
    prepared.search(fixed, moving, CorrespondenceDirection::Symmetric, {&identity, 1}, {&identity, 1});
    ICPCorrespondenceSearch search;
    // A search prepared for one direction and run in another must give the same pairs in the same
    // order as one prepared for that direction from the start.
    search.initCaches(fixed, moving, CorrespondenceDirection::ProjectOntoFixed);
    search.search(fixed, moving, CorrespondenceDirection::Symmetric, {&identity, 1}, {&identity, 1});
    EXPECT_EQ(search.pairedMoving()[0].points, prepared.pairedMoving()[0].points);
    EXPECT_EQ(search.pairedFixed()[0].points, prepared.pairedFixed()[0].points);
    EXPECT_EQ(search.pairWeights()[0].size(), 12u);
}

TEST(ICPCoreTest, MaxIterationsRunsCeilingManyIterationsAndAppliesTheLast)
{
    const auto moving = ICPTestPoints::sets({ICPTestPoints::cloud(400, 5)});
    const auto fixed =
        ICPTestPoints::sets({ICPTestPoints::mapped(ICPTestPoints::rigid(25, {0, 1, 1}, {20, -10, 5}), moving[0].points)});
    ScopedLogCapture log;
    EXPECT_EQ(runEngine(fixed, moving, 0.0)[0].points, moving[0].points);
    EXPECT_EQ(runEngine(fixed, moving, -3.0)[0].points, moving[0].points);
    EXPECT_LT(largestDistance(runEngine(fixed, moving, 1.0), afterIterations(fixed, moving, 1)), 1e-12);
    // A fractional limit rounds up: 2.5 allows a third iteration.
    EXPECT_LT(largestDistance(runEngine(fixed, moving, 2.5), afterIterations(fixed, moving, 3)), 1e-12);
    // Shows that iterations 2 and 3 differ measurably here; otherwise the check above could not
    // tell rounding up from rounding down.
    EXPECT_GT(largestDistance(afterIterations(fixed, moving, 2), afterIterations(fixed, moving, 3)), 0.01);
    EXPECT_TRUE(log.messages().empty());
}

TEST(ICPCoreTest, ConvergenceAfterTwoSmallChangesKeepsTheHypothesisBeforeAndSaysSo)
{
    const auto moving = ICPTestPoints::sets({ICPTestPoints::cloud(2000, 6)});
    const auto fixed =
        ICPTestPoints::sets({ICPTestPoints::mapped(ICPTestPoints::rigid(8, {1, 1, 0}, {3, -2, 1}), moving[0].points)});
    std::vector<double> changes;
    afterIterations(fixed, moving, 60, &changes);
    // n counts iterations from 1, so entries n - 2 and n - 1 are the changes of iterations n - 1
    // and n. With changes 0.5, 0.02, 0.008, 0.004 the loop ends at n = 4, the first time two in a
    // row are below 0.01. Testing n <= 60 first keeps the index inside the 60 entries.
    int n = 2;
    while (n <= 60 && !(changes[std::size_t(n - 2)] < 0.01 && changes[std::size_t(n - 1)] < 0.01))
        ++n;
    ASSERT_LE(n, 60);

    ScopedLogCapture log;
    const auto moved = runEngine(fixed, moving, 100.0);
    // The engine applies the hypothesis of iteration n - 1, so in the example above that of
    // iteration 3, not of 4.
    EXPECT_LT(largestDistance(moved, afterIterations(fixed, moving, n - 1)), 1e-12);
    std::ostringstream expected;
    expected << "ICP converged after " << n << " iterations." << changes[std::size_t(n - 1)];
    ASSERT_EQ(log.messages(Log::Info).size(), 1u);
    EXPECT_EQ(log.messages(Log::Info)[0].text, expected.str());
    EXPECT_EQ(log.messages(Log::Info)[0].category, "");
}

TEST(ICPCoreTest, RecoversAnObliqueRotationOfALargeCloudAndLeavesIdenticalCloudsInPlace)
{
    const auto points = ICPTestPoints::cloud(20000, 7);
    const Eigen::Matrix4d motion = ICPTestPoints::rigid(10, {1, 2, 3}, {4, -3, 2});
    const auto fixed = ICPTestPoints::sets({ICPTestPoints::mapped(motion, points)});
    {
        auto moving = ICPTestPoints::sets({points});
        RigidFit fit(1);
        ICPCore<RigidFit> engine(fit, fixed, moving);
        engine.correspondenceDirection.setValue(CorrespondenceDirection::Symmetric);
        engine.maxIterations.setValue(500.0);
        ScopedLogCapture log;
        engine.compute();
        // The fixed set is the image of the same points in the same order, so this measures the
        // true error and not the distance to some nearest neighbour.
        EXPECT_LT(largestDistance(moving, fixed), 1e-9);
    }

    const auto copy = ICPTestPoints::sets({points});
    auto same = copy;
    RigidFit fit(1);
    ICPCore<RigidFit> engine(fit, copy, same);
    ScopedLogCapture log;
    engine.compute();
    // std::max in largestDistance keeps its first argument when the second is NaN, so a NaN point
    // would not show in the distance and is checked for separately.
    ASSERT_TRUE(same[0].points[0].allFinite());
    EXPECT_LT(largestDistance(same, ICPTestPoints::sets({points})), 1e-12);
}

TEST(ICPCoreTest, PerObjectEngineMovesEachSetByItsOwnTransform)
{
    const auto first = ICPTestPoints::cloud(1500, 8);
    auto second = ICPTestPoints::cloud(1500, 9);
    for (Eigen::Vector3d& p : second)
        p += Eigen::Vector3d(200, 0, 0);
    const Eigen::Matrix4d a = ICPTestPoints::rigid(6, {1, 0, 1}, {2, 1, -1});
    // The two motions turn about different axes in opposite senses, so no single rigid transform
    // could bring both sets within 1e-9.
    const Eigen::Matrix4d b = ICPTestPoints::rigid(-5, {0, 1, 1}, {-1, 3, 2});
    const auto fixed = ICPTestPoints::sets({ICPTestPoints::mapped(a, first), ICPTestPoints::mapped(b, second)});
    auto moving = ICPTestPoints::sets({first, second});

    using Fit = PerObjectAffineLinearFit<DeformationModel::Rigid>;
    Fit fit(2);
    fit.outsideInfluence.setValue(0.0);
    ICPCore<Fit> engine(fit, fixed, moving);
    engine.correspondenceDirection.setValue(CorrespondenceDirection::Symmetric);
    engine.maxIterations.setValue(500.0);
    ScopedLogCapture log;
    engine.compute();
    EXPECT_LT(largestDistance(moving, fixed), 1e-9);
}

TEST(ICPCoreTest, EmptySidesGiveNoCorrespondencesAndStayValid)
{
    const auto cloud = ICPTestPoints::cloud(50, 10);
    // The second pair lacks fixed points and the third lacks both. The first pair is already
    // aligned, so the shared transform must stay at the identity and leave the unpaired second
    // moving set where it was.
    const auto fixed = ICPTestPoints::sets({cloud, {}, {}});
    auto moving = ICPTestPoints::sets({cloud, cloud, {}});
    RigidFit fit(3);
    ICPCore<RigidFit> engine(fit, fixed, moving);
    engine.correspondenceDirection.setValue(CorrespondenceDirection::Symmetric);
    ScopedLogCapture log;
    engine.compute();
    EXPECT_LT(largestDistance(moving, ICPTestPoints::sets({cloud, cloud, {}})), 1e-12);
}
