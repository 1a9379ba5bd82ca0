/*
 * Checks the three-dimensional fitScaledIso3 and the two-dimensional fitScaleAndRotation by
 * building a target from a known transform and expecting the fit to return it. Where no exact
 * answer exists, the tests pin down the chosen convention instead: the scale from spreads, a
 * proper rotation for mirrored input, and fixed results with fixed log texts for degenerate input.
 * Log output is read through a ScopedLogCapture, which has to exist before the fit under test
 * runs. The fixed point set and the helpers at the top are shared between tests and hold no
 * changing state.
 */
#include "transforms/TransformFits.h"

#include "platform/core/ScopedLogCapture.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace Revududu;
using RivizedPluginUtils::fitScaledIso3;
using RivizedPluginUtils::fitScaleAndRotation;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;
using Points = std::vector<Eigen::Vector3d>;
using Pairs = std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>;
using Revududu::Testing::quarterTurn;

namespace
{
// Applies x -> linear * x + shift and keeps the order, because the fits pair source and target
// points by index.
Points mapped(const Points& points, const Eigen::Matrix3d& linear, const Eigen::Vector3d& shift)
{
    Points result;
    for (const Eigen::Vector3d& p : points)
        result.push_back(linear * p + shift);
    return result;
}

// Five points that do not lie in one plane, so a rotation is fully determined and a mirror image
// cannot be reached by rotating. Their centroid is (0.4, 0.6, 0.8), away from the origin, so a
// mix-up between the centroid and the origin as centre shows in the results.
const Points tetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};

// Reduces the captured warnings to their texts, in the order logged, so a test can compare the
// whole list at once and an extra warning fails as surely as a missing one. The category is
// checked on the way, which covers it for the tests that use this helper.
std::vector<std::string> warnings(const ScopedLogCapture& capture)
{
    std::vector<std::string> texts;
    for (const Log::Message& m : capture.messages(Log::Warning))
    {
        EXPECT_EQ(m.category, "");
        texts.push_back(m.text);
    }
    return texts;
}
}    // namespace

// Compares the fields of the fit as well as its effect on points. The same mapping can be written
// with different centres, each needing another translation, so correct point images alone would
// not fix the form.
TEST(TransformFitsTest, RecoversSimilaritiesAndTheirDocumentedForm)
{
    const Eigen::Matrix3d rotation = rotationAbout({0, 0, 1}, quarterTurn);
    const Eigen::Vector3d shift(1, 2, 3);
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    for (const auto& p : tetrahedron)
        centroid += p / double(tetrahedron.size());

    struct Case
    {
        const char* name;
        Points target;
        bool withScaling;
        bool withTranslation;
        // With centre c the transform is x -> s R (x - c) + c + t. For that to equal x -> s R x +
        // shift, t must be s R c + shift - c, which is the expression the first two cases use.
        ScaledIso3 expected;
    };
    const std::vector<Case> cases = {
        {"rotation, scale 2 and shift", mapped(tetrahedron, 2.0 * rotation, shift), true, true,
         ScaledIso3(centroid, rotation, 2.0 * rotation * centroid + shift - centroid, 2.0)},
        {"without scaling the scale is exactly 1", mapped(tetrahedron, rotation, shift), false, true,
         ScaledIso3(centroid, rotation, rotation * centroid + shift - centroid, 1.0)},
        {"without translation: centre at the origin, no translation", mapped(tetrahedron, 3.0 * rotation, {0, 0, 0}),
         true, false, ScaledIso3(Eigen::Vector3d::Zero(), rotation, Eigen::Vector3d::Zero(), 3.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScaledIso3 fit = fitScaledIso3(tetrahedron, c.target, c.withScaling, c.withTranslation);
        expectSameFields(fit, c.expected, 1e-12);
        for (std::size_t i = 0; i < tetrahedron.size(); ++i)
            EXPECT_LT((fit * tetrahedron[i] - c.target[i]).norm(), 1e-12);
    }
    // The target is twice as large as the source, yet the scale has to stay 1. The exact
    // comparison rules out a scale that was computed and merely came out close.
    EXPECT_EQ(fitScaledIso3(tetrahedron, mapped(tetrahedron, 2.0 * rotation, shift), false, true).scale, 1.0);
}

TEST(TransformFitsTest, ScaleIsTheRatioOfRootMeanSquareSpreads)
{
    // Stretched along x only: the spreads are 6 and 12, so the scale is sqrt(2), while the
    // least-squares scale (Umeyama's) would be 2.
    const Points source = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The source centroid is the origin, so the shift becomes the target centroid and the fit must
    // send the origin to (5, 0, 0). Spreads are taken about the centroids, so the shift does not
    // enter the scale: sqrt(12 / 6).
    const Points target = mapped(source, Eigen::Vector3d(2, 1, 1).asDiagonal(), {5, 0, 0});
    const ScaledIso3 fit = fitScaledIso3(source, target, true, true);
    EXPECT_NEAR(fit.scale, std::sqrt(2.0), 1e-12);
    EXPECT_TRUE(fit.rotation.isIdentity(1e-12));
    EXPECT_LT((fit * Eigen::Vector3d::Zero() - Eigen::Vector3d(5, 0, 0)).norm(), 1e-12);
}

// The target is a reflection, which no rotation reproduces for these points. Hence the test asks
// only for an orthonormal matrix of determinant +1, under all four flag combinations, and does not
// compare mapped points.
TEST(TransformFitsTest, AMirroredTargetGivesAProperRotation)
{
    const Eigen::Matrix3d mirror = Eigen::Vector3d(-1, 1, 1).asDiagonal();
    for (bool withScaling : {false, true})
        for (bool withTranslation : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "scaling " << withScaling << ", translation " << withTranslation);
            const ScaledIso3 fit =
                fitScaledIso3(tetrahedron, mapped(tetrahedron, mirror, {0, 0, 0}), withScaling, withTranslation);
            EXPECT_NEAR(fit.rotation.determinant(), 1.0, 1e-12);
            EXPECT_TRUE((fit.rotation * fit.rotation.transpose()).isIdentity(1e-12));
        }
}

// Runs inputs that leave rotation or scale undetermined, or that cannot be paired. Coinciding
// points still give the translation between centroids with identity rotation and scale 1; missing
// or unpaired points give the identity about the origin.
TEST(TransformFitsTest, DegenerateInputGivesTheDocumentedResult)
{
    const Points same(4, Eigen::Vector3d(3, 3, 3));
    const Points spread = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 4}};
    // The mean of the four points in spread: each coordinate sums to 4. When all source points are
    // (3, 3, 3), the expected translation is therefore (-2, -2, -2).
    const Eigen::Vector3d spreadCentroid(1, 1, 1);
    Points withExtraPoint = spread;
    withExtraPoint.push_back({9, 9, 9});
    const ScaledIso3 identityAtOrigin{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
    auto translationAbout = [](const Eigen::Vector3d& centre, const Eigen::Vector3d& t) {
        return ScaledIso3(centre, Eigen::Matrix3d::Identity(), t, 1.0);
    };
    struct Case
    {
        const char* name;
        Points source;
        Points target;
        bool withScaling;
        ScaledIso3 expected;
        // The texts are matched to the letter. The two singular messages differ only in a colon
        // for the source and a comma for the target, which is how a case tells which side
        // collapsed.
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"no data", {}, {}, true, identityAtOrigin, {"Called fitScaledE3 with no data"}},
        {"one pair: the translation about the source point", {{1, 1, 1}}, {{2, 3, 4}}, true,
         translationAbout({1, 1, 1}, {1, 2, 3}), {}},
        {"all source points equal", same, spread, true, translationAbout(same[0], spreadCentroid - same[0]),
         {"Warning: singular transformation"}},
        {"all target points equal", spread, same, true, translationAbout(spreadCentroid, same[0] - spreadCentroid),
         {"Warning, singular transformation"}},
        {"equal points do not matter without scaling", same, mapped(same, Eigen::Matrix3d::Identity(), {0, 0, 5}),
         false, translationAbout(same[0], {0, 0, 5}), {}},
        {"more target points than source points", spread, withExtraPoint, true, identityAtOrigin,
         {"fitScaledIso3: 4 source points but 5 target points, returning the identity"}},
        {"fewer target points than source points", withExtraPoint, spread, true, identityAtOrigin,
         {"fitScaledIso3: 5 source points but 4 target points, returning the identity"}},
        {"one source point without a partner", {{1, 1, 1}}, {}, true, identityAtOrigin,
         {"fitScaledIso3: 1 source points but 0 target points, returning the identity"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the warnings of one case out of the next one's list.
        ScopedLogCapture capture;
        expectSameFields(fitScaledIso3(c.source, c.target, c.withScaling, true), c.expected, 1e-12);
        EXPECT_EQ(warnings(capture), c.warnings);
    }
}

// With the centre fixed at the origin, vanishing spreads do not end in the fallback of scale 1:
// both sides are reported, source first, and the non-finite scale is returned. Callers without
// translation must check the scale themselves.
TEST(TransformFitsTest, DegenerateSpreadsWithoutTranslationWarnAndGoOn)
{
    ScopedLogCapture capture;
    // All points at the origin: both spreads vanish, so the scale 0/0 is not finite.
    const Points origin(3, Eigen::Vector3d::Zero());
    const ScaledIso3 fit = fitScaledIso3(origin, origin, true, false);
    EXPECT_EQ(warnings(capture),
              (std::vector<std::string>{"Warning: singular transformation", "Warning, singular transformation"}));
    // NaN compares unequal even to itself, so the fields are checked one by one here.
    EXPECT_FALSE(std::isfinite(fit.scale));
    EXPECT_EQ(fit.rotation, Eigen::Matrix3d::Identity());
    // Stops the test if there is no centre, since the next line dereferences the optional.
    ASSERT_TRUE(fit.center);
    EXPECT_EQ(*fit.center, Eigen::Vector3d::Zero());
    EXPECT_EQ(fit.translation, Eigen::Vector3d::Zero());
}

// For an exact similarity the target's spread is s² times the source's, so the ratio of spreads
// and the least-squares scale are the same number and Eigen's umeyama can serve as the reference.
// With noise the two would part.
TEST(TransformFitsTest, AgreesWithUmeyamaOnNoiseFreeSimilarities)
{
    // The seed is fixed, but the distributions and the order in which constructor arguments are
    // evaluated depend on the toolchain. The drawn values may differ between builds, so
    // expectations must come from the data and not from literal numbers.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 10; ++trial)
        for (bool withScaling : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", scaling " << withScaling);
            const Eigen::Matrix3d rotation =
                Eigen::Quaterniond(Eigen::Vector4d(unit(random), unit(random), unit(random), unit(random)).normalized())
                    .toRotationMatrix();
            // Ranges from 0.2 to 4.2, which keeps the scale positive and well away from zero.
            const double scale = withScaling ? 0.2 + 4.0 * std::abs(unit(random)) : 1.0;
            const Eigen::Vector3d shift(coordinate(random), coordinate(random), coordinate(random));
            Eigen::Matrix3Xd source(3, 40);
            for (Eigen::Index j = 0; j < source.cols(); ++j)
                source.col(j) = Eigen::Vector3d(coordinate(random), coordinate(random), coordinate(random));
            const Eigen::Matrix3Xd target = (scale * rotation * source).colwise() + shift;

            const Eigen::Matrix4d reference = Eigen::umeyama(source, target, withScaling);
            Points sourceList(source.cols());
            Points targetList(source.cols());
            Pairs pairs(source.cols());
            for (Eigen::Index j = 0; j < source.cols(); ++j)
            {
                sourceList[j] = source.col(j);
                targetList[j] = target.col(j);
                pairs[j] = {source.col(j), target.col(j)};
            }
            // The matrix, two-list and pair-list overloads receive the same points and must all
            // meet the reference.
            for (const ScaledIso3& fit : {fitScaledIso3(source, target, withScaling, true),
                                          fitScaledIso3(sourceList, targetList, withScaling, true),
                                          fitScaledIso3(pairs, withScaling, true)})
            {
                // Umeyama's matrix holds scale * rotation and the translation of x -> s R x + t.
                const double referenceScale = reference.topLeftCorner<3, 1>().norm();
                EXPECT_NEAR(fit.scale, referenceScale, 1e-10);
                EXPECT_LT((fit.rotation - reference.topLeftCorner<3, 3>() / referenceScale).cwiseAbs().maxCoeff(), 1e-10);
                EXPECT_LT((fit.toMatrix() - reference).cwiseAbs().maxCoeff(), 1e-10);
            }
        }
}

// Equal data pointers prove that the views do not copy. The lists must therefore outlive their
// views and must not reallocate while these are in use.
TEST(TransformFitsTest, ListFormsViewTheCallersMemory)
{
    const Points points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const RivizedPluginUtils::PointMatrixView view = RivizedPluginUtils::pointMatrix(points);
    EXPECT_EQ(view.data(), points[0].data());
    EXPECT_EQ(view.cols(), 3);
    EXPECT_EQ(view.col(2), points[2]);

    const Pairs pairs = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}};
    const RivizedPluginUtils::PointMatrixView sources = RivizedPluginUtils::sourcePointMatrix(pairs);
    const RivizedPluginUtils::PointMatrixView targets = RivizedPluginUtils::targetPointMatrix(pairs);
    EXPECT_EQ(sources.data(), pairs[0].first.data());
    EXPECT_EQ(targets.data(), pairs[0].second.data());
    // Column 1 tests the stride. Stepping by three doubles would land on the first pair's target
    // (4, 5, 6); the view has to step over a whole pair to reach (7, 8, 9).
    EXPECT_EQ(sources.col(1), pairs[1].first);
    EXPECT_EQ(targets.col(1), pairs[1].second);
    EXPECT_EQ(RivizedPluginUtils::pointMatrix(Points{}).cols(), 0);
}

// Unlike the three-dimensional fit, this one may return a reflection, and its translation is that
// of x -> s R x + t with no separate centre.
TEST(TransformFitsTest, TwoDimensionalFitRecoversScaleRotationAndTranslation)
{
    const std::vector<Eigen::Vector2d> source = {{0, 0}, {2, 0}, {0, 1}, {3, 3}};
    struct Case
    {
        const char* name;
        Eigen::Matrix2d linear;
        double scale;
        double determinant;
    };
    const Eigen::Matrix2d turn = Eigen::Rotation2Dd(0.6).toRotationMatrix();
    const std::vector<Case> cases = {
        {"rotation and scale", 2.5 * turn, 2.5, 1.0},
        {"mirrored: a reflection comes back", 0.5 * turn * Eigen::Vector2d(-1, 1).asDiagonal(), 0.5, -1.0},
    };
    const Eigen::Vector2d shift(-3, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Eigen::Vector2d> target;
        for (const auto& p : source)
            target.push_back(c.linear * p + shift);
        const auto [rotation, scale, translation] = fitScaleAndRotation(source, target);
        // The scale comes back as a float, so it is compared in float precision. The matrix check
        // below multiplies by the case's own double scale, as float rounding would exceed 1e-12.
        EXPECT_FLOAT_EQ(scale, float(c.scale));
        EXPECT_NEAR(rotation.determinant(), c.determinant, 1e-12);
        EXPECT_LT((c.scale * rotation - c.linear).norm(), 1e-12);
        EXPECT_LT((translation - shift).norm(), 1e-12);
    }
}

// Unequal lists give the identity and a warning, whereas two empty lists give non-finite values
// and no message, in contrast to fitScaledIso3. Callers have to rule out empty input beforehand.
TEST(TransformFitsTest, TwoDimensionalFitOfUnequalListsWarnsAndOfNoPointsIsSilentlyNotFinite)
{
    ScopedLogCapture capture;
    const auto [rotation, scale, translation] =
        fitScaleAndRotation({{0, 0}, {1, 0}}, std::vector<Eigen::Vector2d>{{0, 0}});
    EXPECT_EQ(rotation, Eigen::Matrix2d::Identity());
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(translation, Eigen::Vector2d::Zero());
    EXPECT_EQ(warnings(capture),
              std::vector<std::string>{"fitScaleAndRotation: 2 source points but 1 target points, returning the identity"});

    // Drops the warning of the first call, so that the final check speaks for the empty fit alone.
    capture.clear();
    const auto [noRotation, noScale, noTranslation] = fitScaleAndRotation({}, {});
    EXPECT_FALSE(noRotation.allFinite());
    EXPECT_TRUE(std::isnan(noScale));
    EXPECT_FALSE(noTranslation.allFinite());
    EXPECT_TRUE(capture.messages().empty());
}
