/*
 * Pins down how a ScaledIso3 maps points and how its matrices, inverse, composition and
 * conjugation agree with that mapping. With a centre c, a point p goes to s · R · (p − c) + c + t;
 * without one, it goes to p + t whatever the rotation and scale fields hold. Tables with
 * hand-worked results fix the mapping and the fields of composed transforms. The algebraic tests
 * instead run over sampleTransforms() and probePoints(), comparing two routes to the same point
 * within a small tolerance.
 */
#include "transforms/ScaledIso3.h"

#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace Revududu;
using Revududu::Testing::translationBy;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::expectSameMapping;
using Revududu::Testing::probePoints;
using Revududu::Testing::rotationAbout;

namespace
{
using Centre = std::optional<Eigen::Vector3d>;
using Revududu::Testing::quarterTurn;

// A transform without a centre whose rotation and scale fields are set but must not act.
ScaledIso3 centrelessWithIgnoredFields(const Eigen::Vector3d& t)
{
    // The two fields are overwritten after construction, so code that reads them without first
    // looking at the centre gives a visibly different result.
    ScaledIso3 result = translationBy(t);
    result.rotation = rotationAbout(Eigen::Vector3d::UnitZ(), quarterTurn);
    result.scale = 2.0;
    return result;
}

ScaledIso3 similarityAbout(const Eigen::Vector3d& c, const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& t,
                      double s)
{
    return ScaledIso3(c, rotationAbout(axis, angle), t, s);
}

// The transforms the algebraic tests run over: each kind, centre present or not.
std::vector<ScaledIso3> sampleTransforms()
{
    // The tests that loop over pairs take every ordered pair of these seven, 49 in all, so each
    // added sample makes them grow quadratically.
    return {
        ScaledIso3(),
        translationBy({1, -2, 3}),
        centrelessWithIgnoredFields({0.5, 4, -1}),
        ScaledIso3(Centre(Eigen::Vector3d(1, 0, 0))),
        similarityAbout({1, 2, 3}, {0, 0, 1}, 0.3, {0, 0, 0}, 1.0),
        similarityAbout({-4, 0.5, 2}, {1, 1, 0}, 1.1, {3, -1, 2}, 2.5),
        similarityAbout({0, 0, 0}, {1, -2, 3}, -2.0, {-7, 8, 0.25}, 0.4),
    };
}

Eigen::Vector3d applyMatrix(const Eigen::Matrix4d& m, const Eigen::Vector3d& p)
{
    // homogeneous() appends a 1 and head<3>() drops the last coordinate without dividing by it,
    // which is right only while the matrix's bottom row is (0, 0, 0, 1).
    return (m * p.homogeneous()).head<3>();
}
}    // namespace

TEST(ScaledIso3Test, MapsPointsByItsKind)
{
    struct Case
    {
        const char* name;
        ScaledIso3 transform;
        Eigen::Vector3d point;
        Eigen::Vector3d expected;
    };
    // The full similarity, worked through: (2, 1, 0) less the centre (1, 1, 0) is (1, 0, 0); the
    // quarter turn makes it (0, 1, 0) and the scale 3 makes it (0, 3, 0); adding the centre gives
    // (1, 4, 0), and the translation (1, 0, 0) gives (2, 4, 0). The translation is thus neither
    // rotated nor scaled.
    const std::vector<Case> cases = {
        {"no centre is the identity", ScaledIso3(std::nullopt), {1, 2, 3}, {1, 2, 3}},
        {"no centre translates", translationBy({1, 0, 0}), {1, 2, 3}, {2, 2, 3}},
        {"no centre ignores rotation and scale", centrelessWithIgnoredFields({1, 0, 0}), {1, 2, 3}, {2, 2, 3}},
        {"scale about the centre", ScaledIso3({1, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0), {2, 0, 0},
         {3, 0, 0}},
        {"the centre stays", ScaledIso3({1, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0), {1, 0, 0},
         {1, 0, 0}},
        {"rotation about the centre, then translation",
         similarityAbout({1, 1, 0}, {0, 0, 1}, quarterTurn, {0, 0, 5}, 1.0), {2, 1, 0}, {1, 2, 5}},
        {"full similarity", similarityAbout({1, 1, 0}, {0, 0, 1}, quarterTurn, {1, 0, 0}, 3.0), {2, 1, 0}, {2, 4, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_LT((c.transform * c.point - c.expected).norm(), 1e-12);
    }
}

TEST(ScaledIso3Test, MatricesActLikeTheTransform)
{
    for (const ScaledIso3& t : sampleTransforms())
    {
        SCOPED_TRACE(testing::Message() << "centre " << t.center.has_value() << ", t " << t.translation.transpose());
        const Eigen::Matrix4d m = t.toMatrix();
        EXPECT_EQ(m.row(3), Eigen::RowVector4d(0, 0, 0, 1));
        // Matrices act from right to left: the scale meets the point first, then the rotation,
        // then the translation.
        EXPECT_TRUE(m.isApprox(t.transMat() * t.rotationMat() * t.scaleMat()));
        for (const Eigen::Vector3d& p : probePoints())
            EXPECT_LT((applyMatrix(m, p) - t * p).norm(), 1e-9);
    }
}

TEST(ScaledIso3Test, WithoutACentreOnlyTheTranslationMatrixActs)
{
    const ScaledIso3 t = centrelessWithIgnoredFields({1, 2, 3});
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    expected.topRightCorner<3, 1>() = Eigen::Vector3d(1, 2, 3);
    EXPECT_EQ(t.toMatrix(), expected);
    EXPECT_EQ(t.transMat(), expected);
    // The rotation and scale fields of t are set, yet both matrices must be exactly the identity,
    // or their product with transMat() would move points differently from t itself.
    EXPECT_EQ(t.rotationMat(), Eigen::Matrix4d::Identity());
    EXPECT_EQ(t.scaleMat(), Eigen::Matrix4d::Identity());
}

TEST(ScaledIso3Test, InverseUndoesTheTransformInEitherOrder)
{
    for (const ScaledIso3& t : sampleTransforms())
    {
        SCOPED_TRACE(testing::Message() << "centre " << t.center.has_value() << ", t " << t.translation.transpose());
        const ScaledIso3 inverse = t.inverse();
        EXPECT_EQ(inverse.center.has_value(), t.center.has_value());
        for (const Eigen::Vector3d& p : probePoints())
        {
            EXPECT_LT((inverse * (t * p) - p).norm(), 1e-9);
            EXPECT_LT((t * (inverse * p) - p).norm(), 1e-9);
            // The two checks above apply the transforms one after the other; these two first
            // compose them into one, so they depend on operator* between transforms as well as on
            // inverse().
            EXPECT_LT(((inverse * t) * p - p).norm(), 1e-9);
            EXPECT_LT(((t * inverse) * p - p).norm(), 1e-9);
        }
    }
}

TEST(ScaledIso3Test, InverseWithoutACentreIsThePureOppositeTranslation)
{
    // The tolerance is 0, and the expected value lacks the rotation and scale set on the input:
    // the inverse must drop the ignored fields, not invert them.
    expectSameFields(centrelessWithIgnoredFields({1, 2, 3}).inverse(), translationBy({-1, -2, -3}), 0.0);
}

TEST(ScaledIso3Test, CompositionAppliesTheRightOperandFirst)
{
    const std::vector<ScaledIso3> transforms = sampleTransforms();
    for (const ScaledIso3& a : transforms)
        for (const ScaledIso3& b : transforms)
        {
            SCOPED_TRACE(testing::Message() << "a centre " << a.center.has_value() << " t " << a.translation.transpose()
                                            << "; b centre " << b.center.has_value() << " t "
                                            << b.translation.transpose());
            const ScaledIso3 composed = a * b;
            for (const Eigen::Vector3d& p : probePoints())
                EXPECT_LT((composed * p - a * (b * p)).norm(), 1e-9);
        }
}

TEST(ScaledIso3Test, CompositionCentreComesFromTheTransformAppliedFirst)
{
    const ScaledIso3 centredA = similarityAbout({1, 2, 3}, {0, 0, 1}, 0.3, {1, 1, 1}, 2.0);
    const ScaledIso3 centredB = similarityAbout({-1, 0, 4}, {1, 0, 0}, 0.5, {0, 2, 0}, 0.5);
    const ScaledIso3 plainA = centrelessWithIgnoredFields({5, 0, 0});
    const ScaledIso3 plainB = centrelessWithIgnoredFields({0, 3, 0});
    struct Case
    {
        const char* name;
        ScaledIso3 composed;
        ScaledIso3 expected;
    };
    // Each expected translation follows from writing a(b(p)) around the new centre. With both
    // centred, the scales multiply to 2 · 0.5 = 1, and the difference of centres makes up for
    // keeping b's. With only a centred, a's centre (1, 2, 3) moves back by (0, 3, 0) to (1, −1,
    // 3), and the translations add up to (1, 4, 1). With only b centred, a's ignored rotation and
    // scale must not leak into the result.
    const std::vector<Case> cases = {
        {"both centred: b's centre, product of rotations and scales", centredA * centredB,
         ScaledIso3(*centredB.center, centredA.rotation * centredB.rotation,
                    *centredA.center - *centredB.center +
                        2.0 * centredA.rotation * (*centredB.center + centredB.translation - *centredA.center) +
                        centredA.translation,
                    1.0)},
        {"only b centred: b's centre, rotation and scale", plainA * centredB,
         ScaledIso3(*centredB.center, centredB.rotation, Eigen::Vector3d(0, 2, 0) + Eigen::Vector3d(5, 0, 0), 0.5)},
        {"only a centred: a's centre moved back by b's translation", centredA * plainB,
         ScaledIso3(Eigen::Vector3d(1, -1, 3), centredA.rotation, Eigen::Vector3d(1, 4, 1), 2.0)},
        {"neither centred: the summed translation only", plainA * plainB, translationBy({5, 3, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectSameFields(c.composed, c.expected, 1e-12);
    }
}

TEST(ScaledIso3Test, CentredAfterTranslationMovesTheInputFirst)
{
    const ScaledIso3 a = similarityAbout({1, 2, 3}, {0, 1, 0}, 0.8, {1, 0, 0}, 1.5);
    const ScaledIso3 b = translationBy({2, -1, 4});
    const ScaledIso3 composed = a * b;
    ASSERT_TRUE(composed.center);
    // The composed centre is the point that b carries onto a's centre: (1, 2, 3) − (2, −1, 4) =
    // (−1, 3, −1).
    EXPECT_LT((*composed.center - (*a.center - b.translation)).norm(), 1e-12);
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LT((composed * p - a * Eigen::Vector3d(p + b.translation)).norm(), 1e-9);
}

TEST(ScaledIso3Test, ConjugationSeesTheSameMotionThroughM)
{
    for (const ScaledIso3& m : sampleTransforms())
        for (const ScaledIso3& t : sampleTransforms())
        {
            SCOPED_TRACE(testing::Message() << "m centre " << m.center.has_value() << " t " << m.translation.transpose()
                                            << "; T centre " << t.center.has_value() << " t "
                                            << t.translation.transpose());
            const ScaledIso3 conjugated = t.conjugate(m);
            // The conjugate acts on points already mapped by m: moving m · p with it must end
            // where m takes t · p, as m · t · m⁻¹ does.
            for (const Eigen::Vector3d& p : probePoints())
                EXPECT_LT((conjugated * (m * p) - m * (t * p)).norm(), 1e-8);
            if (t.center)
            {
                // Asserted, not just expected, because the next line dereferences the centre,
                // which must be the image of t's centre under m.
                ASSERT_TRUE(conjugated.center);
                EXPECT_LT((*conjugated.center - m * *t.center).norm(), 1e-9);
            }
            else if (!m.center)
            {
                // Two plain translations leave nothing to centre on. If t has no centre but m has
                // one, the centre is not checked and the mapping above is the whole requirement.
                EXPECT_FALSE(conjugated.center);
            }
        }
}
