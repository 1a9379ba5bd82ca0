/*
 * Tests how a collection deformation splits its motion between one linear part and the entries of
 * its structures, where a structure moves by linearPart * globalPart. Factoring moves what the
 * entries share into the linear part, moveScaleToChildren moves scale the other way, and merge
 * re-expresses foreign entries against the receiver's linear part. Most checks therefore compare
 * composed mappings, not single fields. The clean and isEqualToLinearPart tests fix when an entry
 * is close enough to the identity to be dropped or ignored.
 */
#include "deformation/ASCDeformation.h"

#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Centre, rotation, translation and scale are all non-trivial, so a product taken in the wrong
// order or a dropped component changes the mapping. Tests that expect the linear part to stay
// untouched compare against it with tolerance 0.
const ScaledIso3 collectionSimilarity({1, 2, 3}, rotationAbout({0, 1, 1}, 0.3), {4, -1, 2}, 1.2);

// A structure deformation with a mesh part that has (zero) displacements.
AnatomicalStructureDeformation withPointwisePart(const ScaledIso3& global)
{
    // The displacements move nothing, yet their presence makes the entry non-linear. Factoring and
    // cleaning must then keep it even when its global part is the identity.
    AnatomicalStructureDeformation d(global);
    d.meshDeformations.emplace(
        "m", AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::vector<Eigen::Vector3d>(2, Eigen::Vector3d::Zero())));
    return d;
}

TEST(ASCDeformationFactoring, EqualLinearEntriesMoveIntoTheLinearPart)
{
    const ScaledIso3 shared({0, 5, 0}, rotationAbout({1, 0, 0}, -0.5), {2, 2, 0}, 0.9);
    ASCDeformation deformation(collectionSimilarity);
    for (const char* identifier : {"a", "b", "c"})
        deformation.structureDeformations.emplace(identifier, AnatomicalStructureDeformation(shared));

    // The arguments are, in order, whether to compose with the present linear part, whether to
    // restrict the common part to a rigid motion, and an optional reference collection.
    deformation.factorOutCommonLinearPart(true, false, nullptr);
    // The common part goes on the right, because an entry is applied before the linear part. Each
    // entry is then left as the identity and, having no pointwise part, is removed.
    expectSameMapping(deformation.linearPart, collectionSimilarity * shared, 1e-9);
    EXPECT_TRUE(deformation.structureDeformations.empty());
}

TEST(ASCDeformationFactoring, WithoutComposeTheCommonPartReplacesTheLinearPart)
{
    ASCDeformation deformation(collectionSimilarity);
    deformation.structureDeformations.emplace("a", withPointwisePart(translationBy(1, 0, 0)));
    deformation.structureDeformations.emplace("b", withPointwisePart(translationBy(3, 0, 0)));
    // Without composing, collectionSimilarity is discarded and the linear part becomes the average
    // alone: translations 1 and 3 give 2.
    deformation.factorOutCommonLinearPart(false, false, nullptr);

    expectSameMapping(deformation.linearPart, translationBy(2, 0, 0));
    // A pointwise part keeps its entry, now relative to the common part.
    ASSERT_EQ(deformation.structureDeformations.size(), 2u);
    // The remainder is the entry's own motion with the common part taken out: 1 - 2 = -1 along x.
    expectSameMapping(deformation.structureDeformations.at("a").globalPart, translationBy(-1, 0, 0));
}

TEST(ASCDeformationFactoring, EmptyMapChangesNothingEvenWithoutCompose)
{
    ASCDeformation deformation(collectionSimilarity);
    // With no entries there is no average to take, so the linear part must survive even though
    // composing is off; replacing it with an identity would lose the collection's motion.
    deformation.factorOutCommonLinearPart(false, true, nullptr);
    expectSameFields(deformation.linearPart, collectionSimilarity, 0.0);
}

TEST(ASCDeformationFactoring, RigidAverageDropsTheScale)
{
    ASCDeformation deformation{ScaledIso3()};
    deformation.structureDeformations.emplace(
        "a", AnatomicalStructureDeformation(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0)));
    // Asking for a rigid common part forces its scale to 1, so the factor 2 cannot leave the
    // entry, and the entry is not removed.
    deformation.factorOutCommonLinearPart(true, true, nullptr);
    EXPECT_EQ(deformation.linearPart.scale, 1.0);
    // The structure keeps its scale in its own global part.
    EXPECT_NEAR(deformation.structureDeformations.at("a").globalPart.scale, 2.0, 1e-12);
}

TEST(ASCDeformationFactoring, EntriesLeftNearTheIdentityAreRemovedOnlyWhenLinear)
{
    ASCDeformation deformation{ScaledIso3()};
    // The four x translations sum to 1.00001 + 1.001 + 1 + 0.99899 = 4, an average of 1. What
    // remains is 0.00001 for "near", 0.001 for "far", 0 for "pointwise" and -0.00101 for "other",
    // so the removal threshold must lie between the first two.
    deformation.structureDeformations.emplace("near", AnatomicalStructureDeformation(translationBy(1.00001, 0, 0)));
    deformation.structureDeformations.emplace("far", AnatomicalStructureDeformation(translationBy(1.001, 0, 0)));
    deformation.structureDeformations.emplace("pointwise", withPointwisePart(translationBy(1, 0, 0)));
    deformation.structureDeformations.emplace("other", AnatomicalStructureDeformation(translationBy(0.998990, 0, 0)));
    // The average translation is 1.0, exactly where "pointwise" is.
    deformation.factorOutCommonLinearPart(true, false, nullptr);
    EXPECT_FALSE(deformation.structureDeformations.contains("near"));
    EXPECT_TRUE(deformation.structureDeformations.contains("far"));
    // Its remainder is exactly zero, so only the pointwise part keeps this entry.
    EXPECT_TRUE(deformation.structureDeformations.contains("pointwise"));
    EXPECT_TRUE(deformation.structureDeformations.contains("other"));
}

TEST(ASCDeformationFactoring, UsesCentresOfGlobalAndPointwisePartsAsReferencePoints)
{
    // Three structures without keypoints, each moved by the same similarity: two through their
    // global part (its centre counts), one through a pointwise part (its centre counts).
    const ScaledIso3 motion({0, 0, 0}, rotationAbout({0, 0, 1}, 0.5), {1, 2, 3}, 1.5);
    // The centres lie 10 units along x, y and z. They are not on one line, so they are enough to
    // determine the rotation as well as the scale and translation.
    GenericASC reference;
    ASCDeformation deformation{ScaledIso3()};
    for (const auto& [identifier, center] : {std::pair<std::string, Eigen::Vector3d>{"a", {10, 0, 0}},
                                             {"b", {0, 10, 0}}})
    {
        addGeneric(reference, identifier);
        // The right-hand factor is the identity about the given centre: the product maps points as
        // motion does, and the centre is what serves as the structure's reference point.
        deformation.structureDeformations.emplace(identifier, AnatomicalStructureDeformation(motion * ScaledIso3(std::optional<Eigen::Vector3d>(center))));
    }
    addGeneric(reference, "c");
    // The global part stays the identity, so the motion of "c" can be found only through its mesh
    // part.
    AnatomicalStructureDeformation c{ScaledIso3()};
    c.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(
                                        motion * ScaledIso3(std::optional<Eigen::Vector3d>(Eigen::Vector3d(0, 0, 10))),
                                        std::vector<Eigen::Vector3d>(1, Eigen::Vector3d::Zero())));
    deformation.structureDeformations.emplace("c", std::move(c));

    // Each entry alone: factoring its own part first leaves c's pointwise centre in place.
    deformation.factorOutCommonLinearPart(true, false, &reference);
    // The linear part started as the identity, so composing leaves exactly the common motion.
    expectSameMapping(deformation.linearPart, motion, 1e-9);
}

struct CleanCase
{
    const char* name;
    ScaledIso3 global;
    double tolerance;
    bool removed;
};

// The squared distance from the identity is compared with a bound relative to the size of the
// matrices. The bound is inclusive, since an exact identity goes at tolerance 0. A translation of
// 2.5 gives 6.25 against min(4 + 6.25, 4) = 4 and stays.
TEST(ASCDeformationClean, RemovesLinearEntriesWithinTheRelativeTolerance)
{
    const std::vector<CleanCase> cases = {
        {"exact identity, tolerance 0", ScaledIso3(), 0.0, true},
        {"exact identity about a centre, tolerance 0", ScaledIso3(std::optional<Eigen::Vector3d>(Eigen::Vector3d(1, 2, 3))), 0.0, true},
        {"tiny translation, tolerance 0", translationBy(1e-12, 0, 0), 0.0, false},
        // |M - I|² = 2.25 against 1 · min(4.0 + 2.25, 4)
        {"translation 1.5, tolerance 1", translationBy(1.5, 0, 0), 1.0, true},
        {"translation 2.5, tolerance 1", translationBy(2.5, 0, 0), 1.0, false},
        // A matrix near zero is far from the identity relative to its own size: |M - I|² ≈ 3
        // against min(|M|² ≈ 1, 4).
        {"scale 1e-3, tolerance 1", ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 1e-3), 1.0, false},
    };
    for (const CleanCase& c : cases)
    {
        // A fresh deformation per case keeps an entry that survived one case from affecting the
        // next.
        ASCDeformation deformation(collectionSimilarity);
        deformation.structureDeformations.emplace("s", AnatomicalStructureDeformation(c.global));
        deformation.clean(c.tolerance);
        EXPECT_EQ(deformation.structureDeformations.empty(), c.removed) << c.name;
        // Cleaning drops entries but must not fold them into the linear part, even when a removed
        // entry moved points by 1.5.
        expectSameFields(deformation.linearPart, collectionSimilarity, 0.0);
    }
}

TEST(ASCDeformationClean, NeverRemovesAPointwisePartButCleansInsideEntries)
{
    ASCDeformation deformation{ScaledIso3()};
    deformation.structureDeformations.emplace("s", withPointwisePart(ScaledIso3()));
    AnatomicalStructureDeformation keypointsOnly{ScaledIso3()};
    keypointsOnly.keypointDisplacements["k"] = {Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(0.01, 0, 0)};
    deformation.structureDeformations.emplace("k", std::move(keypointsOnly));
    // The tolerance is far beyond any distance here, so whatever survives does so because of its
    // kind and not its size.
    deformation.clean(1e6);
    EXPECT_TRUE(deformation.structureDeformations.contains("s"));
    // The short keypoint displacement is cleaned away; the entry is then linear and identical.
    EXPECT_FALSE(deformation.structureDeformations.contains("k"));
}

TEST(ASCDeformationIsEqualToLinearPart, HoldsOnlyWhenEveryEntryIsLinearAndNearTheIdentity)
{
    ASCDeformation deformation(collectionSimilarity);
    // With no entries the condition holds trivially, even at tolerance 0.
    EXPECT_TRUE(deformation.isEqualToLinearPart(0.0));
    deformation.structureDeformations.emplace("a", AnatomicalStructureDeformation(translationBy(0.01, 0, 0)));
    EXPECT_TRUE(deformation.isEqualToLinearPart(0.02));
    // The entry is off by 0.01, and a tolerance of the same size already rejects it; the bound is
    // not the relative one that clean uses.
    EXPECT_FALSE(deformation.isEqualToLinearPart(0.01));

    // Comparisons with NaN are false, so the check has to be phrased as "within tolerance" to fail
    // here; asking whether the distance exceeds infinity would let the entry pass.
    ASCDeformation withNaN{ScaledIso3()};
    withNaN.structureDeformations.emplace("n", AnatomicalStructureDeformation(
                                                   translationBy(std::numeric_limits<double>::quiet_NaN(), 0, 0)));
    EXPECT_FALSE(withNaN.isEqualToLinearPart(std::numeric_limits<double>::infinity()));

    deformation.structureDeformations.emplace("p", withPointwisePart(ScaledIso3()));
    // Zero displacements and an identity global part still count as a difference at any tolerance.
    EXPECT_FALSE(deformation.isEqualToLinearPart(1e9));
}

TEST(ASCDeformationMerge, TakesOverEntriesAsTheOtherCarriedThem)
{
    ASCDeformation deformation(collectionSimilarity);
    deformation.structureDeformations.emplace("kept", AnatomicalStructureDeformation(translationBy(1, 0, 0)));
    deformation.structureDeformations.emplace("replaced", AnatomicalStructureDeformation(translationBy(2, 0, 0)));

    // The two linear parts differ, so copying the entries over unchanged would move the structures
    // elsewhere.
    const ScaledIso3 otherLinear({3, 0, 0}, rotationAbout({1, 1, 1}, 0.8), {0, -2, 1}, 0.7);
    const ScaledIso3 otherGlobal({0, 1, 0}, rotationAbout({0, 0, 1}, 0.2), {1, 1, 1}, 1.1);
    ASCDeformation other(otherLinear);
    other.structureDeformations.emplace("replaced", AnatomicalStructureDeformation(otherGlobal));
    other.structureDeformations.emplace("new", withPointwisePart(otherGlobal));
    // On a shared identifier the incoming entry wins. The other deformation is moved from and not
    // read again.
    deformation.merge(std::move(other));

    expectSameFields(deformation.linearPart, collectionSimilarity, 0.0);
    expectSameMapping(deformation.structureDeformations.at("kept").globalPart, translationBy(1, 0, 0));
    // The receiver's linear part stays, so each taken entry must absorb the difference:
    // inverse(linearPart) * otherLinear * otherGlobal. Composed again, it gives the mapping the
    // other deformation had.
    for (const char* identifier : {"replaced", "new"})
        expectSameMapping(deformation.linearPart * deformation.structureDeformations.at(identifier).globalPart,
                          otherLinear * otherGlobal, 1e-9);
    EXPECT_EQ(deformation.structureDeformations.at("new").meshDeformations.size(), 1u);
}

TEST(ASCDeformationMoveScaleToChildren, EmptyMapGivesEveryStructureTheScale)
{
    const ScaledIso3 scaled({1, 1, 1}, rotationAbout({1, 0, 0}, 0.4), {2, 0, 0}, 2.0);
    ASCDeformation deformation(scaled);
    // The identifier "a" occurs twice, but entries are keyed by identifier, so two entries are
    // expected and not three.
    const auto collection = collectionOf({"a", "b", "a"});
    deformation.moveScaleToChildren(collection.get());

    EXPECT_EQ(deformation.linearPart.scale, 1.0);
    ASSERT_EQ(deformation.structureDeformations.size(), 2u);
    for (const auto& [identifier, entry] : deformation.structureDeformations)
    {
        EXPECT_NEAR(entry.globalPart.scale, 2.0, 1e-12) << identifier;
        // Scale 1 in the linear part and 2 in the entry must still compose to the original
        // mapping, including its rotation and translation.
        expectSameMapping(deformation.linearPart * entry.globalPart, scaled, 1e-9);
    }
}

TEST(ASCDeformationMoveScaleToChildren, ExistingEntriesKeepTheirTransformAndNoneAreAdded)
{
    const ScaledIso3 scaled({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 3.0);
    ASCDeformation deformation(scaled);
    deformation.structureDeformations.emplace("a", AnatomicalStructureDeformation(translationBy(1, 2, 3)));
    const auto collection = collectionOf({"a", "b"});
    deformation.moveScaleToChildren(collection.get());
    // The collection's structures are used to create entries only when the map is empty; a map
    // that has one is not filled up.
    EXPECT_FALSE(deformation.structureDeformations.contains("b"));
    // Taking the scale over must also adjust the translation. The origin goes to 3 * (1, 2, 3) =
    // (3, 6, 9) before and after, although the linear part no longer scales.
    expectSameMapping(deformation.linearPart * deformation.structureDeformations.at("a").globalPart,
                      scaled * translationBy(1, 2, 3), 1e-9);
}

TEST(ASCDeformationClone, CopiesEveryPartIndependently)
{
    ASCDeformation deformation(collectionSimilarity);
    deformation.structureDeformations.emplace("s", withPointwisePart(translationBy(1, 0, 0)));
    ASCDeformation copy = deformation.clone();
    // Writes through the copy's displacements; if clone shared that storage, the original's first
    // displacement would change from zero as well.
    copy.structureDeformations.at("s").meshDeformations.at("m").displacements->front() = {9, 9, 9};
    expectSameFields(copy.linearPart, collectionSimilarity, 0.0);
    EXPECT_EQ(deformation.structureDeformations.at("s").meshDeformations.at("m").displacements->front(),
              Eigen::Vector3d::Zero());
}
}    // namespace
