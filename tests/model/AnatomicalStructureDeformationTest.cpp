/*
 * Checks a deformation made of one similarity, globalPart, with parts stored by key for meshes,
 * point clouds, graphs, splines and keypoints, and an optional dense part. An object's point first
 * gets its displacement, then the linear map of its part, and globalPart last; a keypoint has just
 * a position and a displacement ahead of globalPart. The tests fill such values by hand or through
 * create(), then clone, move, factor, clean or compose them. Factoring may shift a similarity
 * between globalPart and the parts, so the create() tests compare where points land, not how the
 * motion is split up.
 */
#include "model/AnatomicalStructureDeformation.h"

#include "model/GenericAnatomicalStructure.h"
#include "model/StructureObjectPoints.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/TypedImage.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;

// Copying is ruled out at compile time, so a duplicate has to be requested through clone(). Moves
// have to stay noexcept.
static_assert(!std::is_copy_constructible_v<AnatomicalStructureDeformation>);
static_assert(!std::is_copy_assignable_v<AnatomicalStructureDeformation>);
static_assert(std::is_nothrow_move_constructible_v<AnatomicalStructureDeformation>);
static_assert(std::is_nothrow_move_assignable_v<AnatomicalStructureDeformation>);

namespace
{
// Centre, rotation, translation and scale all differ from their neutral values, so a field lost in
// a clone or a move shows up in expectSameFields.
const ScaledIso3 global({1, 2, 3}, rotationAbout({0, 0, 1}, 0.5), {4, 5, 6}, 1.25);

// Puts one entry under its own key into each map and sets the dense part, so a clone that drops
// one of them fails a count or a presence check.
AnatomicalStructureDeformation filledDeformation()
{
    AnatomicalStructureDeformation d(global);
    // This is the one entry built with a displacement list, which the clone test edits to show
    // that the storage is not shared.
    d.meshDeformations.emplace("mesh", AnatomicalStructurePointwiseDeformation(
                                           ScaledIso3({0, 0, 1}, Eigen::Matrix3d::Identity(), {1, 0, 0}, 2.0),
                                           std::vector<Eigen::Vector3d>{{0.1, 0, 0}, {0, 0.2, 0}}));
    d.pointCloudDeformations.emplace("cloud", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(1, 1, 1)));
    d.graphDeformations.emplace("graph", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(2, 2, 2)));
    d.splineDeformations.emplace("spline", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(3, 3, 3)));
    d.keypointDisplacements["tip"] = {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 2)};
    d.denseDeformation.emplace(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 1, 0}, 3.0));
    return d;
}
}    // namespace

TEST(AnatomicalStructureDeformationTest, ConstructionHoldsOnlyTheGlobalSimilarity)
{
    const AnatomicalStructureDeformation d(global);
    expectSameFields(d.globalPart, global, 0.0);
    EXPECT_TRUE(d.meshDeformations.empty());
    EXPECT_TRUE(d.pointCloudDeformations.empty());
    EXPECT_TRUE(d.graphDeformations.empty());
    EXPECT_TRUE(d.splineDeformations.empty());
    EXPECT_TRUE(d.keypointDisplacements.empty());
    EXPECT_FALSE(d.denseDeformation);
}

TEST(AnatomicalStructureDeformationTest, CloneIsADeepIndependentCopy)
{
    AnatomicalStructureDeformation source = filledDeformation();
    AnatomicalStructureDeformation copy = source.clone();

    expectSameFields(copy.globalPart, global, 0.0);
    ASSERT_EQ(copy.meshDeformations.count("mesh"), 1u);
    EXPECT_EQ(copy.meshDeformations.at("mesh").displacements, source.meshDeformations.at("mesh").displacements);
    EXPECT_EQ(copy.pointCloudDeformations.count("cloud"), 1u);
    EXPECT_EQ(copy.graphDeformations.count("graph"), 1u);
    EXPECT_EQ(copy.splineDeformations.count("spline"), 1u);
    EXPECT_EQ(copy.keypointDisplacements, source.keypointDisplacements);
    ASSERT_TRUE(copy.denseDeformation);
    expectSameFields(copy.denseDeformation->globalPart, source.denseDeformation->globalPart, 0.0);

    // Each edit reaches a different place in the copy: a displacement list, a keypoint entry, the
    // dense part's similarity and the optional centre. Storage shared with the source would show
    // in the checks that follow.
    copy.meshDeformations.at("mesh").displacements->front() = Eigen::Vector3d(9, 9, 9);
    copy.keypointDisplacements.at("tip").second = Eigen::Vector3d(9, 9, 9);
    copy.denseDeformation->globalPart.translation = Eigen::Vector3d(9, 9, 9);
    copy.globalPart.center.reset();
    EXPECT_EQ(source.meshDeformations.at("mesh").displacements->front(), Eigen::Vector3d(0.1, 0, 0));
    EXPECT_EQ(source.keypointDisplacements.at("tip").second, Eigen::Vector3d(0, 0, 2));
    EXPECT_EQ(source.denseDeformation->globalPart.translation, Eigen::Vector3d(0, 1, 0));
    EXPECT_TRUE(source.globalPart.center);
}

TEST(AnatomicalStructureDeformationTest, MovingTakesOverEveryPart)
{
    AnatomicalStructureDeformation source = filledDeformation();
    // The value goes through two moves in a row, construction and then assignment, so the checks
    // on `assigned` depend on both. Neither `source` nor `moved` is read again after being moved
    // from.
    AnatomicalStructureDeformation moved(std::move(source));
    EXPECT_EQ(moved.meshDeformations.size(), 1u);
    EXPECT_EQ(moved.keypointDisplacements.size(), 1u);
    EXPECT_TRUE(moved.denseDeformation);

    // The target of the assignment already holds an identity similarity, which has to be replaced
    // and not merged with.
    AnatomicalStructureDeformation assigned{ScaledIso3()};
    assigned = std::move(moved);
    expectSameFields(assigned.globalPart, global, 0.0);
    EXPECT_EQ(assigned.splineDeformations.size(), 1u);
    EXPECT_TRUE(assigned.denseDeformation);
}

TEST(AnatomicalStructureDeformationTest, MapsIterateInByteOrderOfTheKeys)
{
    AnatomicalStructureDeformation d{ScaledIso3()};
    // The last non-ASCII key is the two-byte UTF-8 form of é. Its first byte, 0xC3, sorts after
    // the letters only if bytes compare as unsigned, and 'B' (0x42) comes before 'a' (0x61), so
    // the order is neither alphabetical nor dependent on a locale.
    for (const char* key : {"b", "B", "a", "\xc3\xa9", "A"})
        d.keypointDisplacements[key] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    std::vector<std::string> keys;
    for (const auto& [key, entry] : d.keypointDisplacements)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "a", "b", "\xc3\xa9"}));
}

namespace
{
using Points = std::vector<Eigen::Vector3d>;

const ScaledIso3 motion({2, 1, 0}, rotationAbout({1, 2, 2}, 0.6), {10, -4, 3}, 1.2);

std::unique_ptr<Mesh> meshOf(const Points& points, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    auto mesh = std::make_unique<Mesh>();
    for (const Eigen::Vector3d& p : points)
        mesh->addVertex(p);
    mesh->setMatrixToWorld(toWorld);
    return mesh;
}

Points moved(const ScaledIso3& t, const Points& points)
{
    Points out;
    for (const Eigen::Vector3d& p : points)
        out.push_back(t * p);
    return out;
}

// The points span all three axes at unequal distances of 20, 30 and 40 from the first, so a
// similarity fitted to them has no undetermined direction.
const Points keypoints = {{0, 0, 0}, {20, 0, 0}, {0, 30, 0}, {0, 0, 40}};

// A source and a target structure whose shared keypoints differ by `t`, plus a bend.
void keypointPair(GenericAnatomicalStructure& target, GenericAnatomicalStructure& source, const ScaledIso3& t)
{
    for (std::size_t i = 0; i < keypoints.size(); ++i)
    {
        const std::string key = "k" + std::to_string(i);
        source.keypoints()[key] = keypoints[i];
        // Just k3 is moved by a further 1.5 along z: (0, 0, 40) goes to t * (0, 0, 40) + (0, 0,
        // 1.5). The other three points already fix the similarity, so none can fit all four
        // exactly and the displacements have to carry the rest.
        target.keypoints()[key] = Eigen::Vector3d(t * keypoints[i] + Eigen::Vector3d(0, 0, i == 3 ? 1.5 : 0.0));
    }
    // Keypoints are paired by key, so these two have no partner and the tests expect 4
    // displacements, not 5 or 6.
    source.keypoints()["only in source"] = Eigen::Vector3d(1, 1, 1);
    target.keypoints()["only in target"] = Eigen::Vector3d(2, 2, 2);
}
}    // namespace

TEST(AnatomicalStructureDeformationCreateTest, KeypointPairsLandOnTheirTargets)
{
    for (bool rigid : {false, true})
    {
        SCOPED_TRACE(rigid ? "rigid" : "with scaling");
        GenericAnatomicalStructure target("t"), source("s");
        keypointPair(target, source, motion);
        const std::optional<AnatomicalStructureDeformation> d = AnatomicalStructureDeformation::create(target, source, rigid);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->meshDeformations.empty());
        EXPECT_EQ(d->keypointDisplacements.size(), 4u);
        // The displacement is added before globalPart is applied. It takes up whatever the fit
        // leaves over, so the landing is exact to rounding both with and without scaling.
        for (const auto& [key, entry] : d->keypointDisplacements)
            EXPECT_LT((d->globalPart * Eigen::Vector3d(entry.first + entry.second) - target.keypoints()[key].value()).norm(),
                      1e-9)
                << key;
        // A rigid fit must have a scale of exactly 1, which leaves the growth by 1.2 to the
        // displacements. With scaling, the bend at k3 may pull the fitted scale a little off 1.2,
        // hence the wide tolerance.
        if (rigid)
            EXPECT_EQ(d->globalPart.scale, 1.0);
        else
            EXPECT_NEAR(d->globalPart.scale, 1.2, 0.05);
    }
}

TEST(AnatomicalStructureDeformationCreateTest, FactoringKeepsEveryObjectWhereItLanded)
{
    const Points local = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {3, 3, 3}};
    GenericAnatomicalStructure target("t"), source("s");
    source.meshes().set("a", meshOf(local));
    target.meshes().set("a", meshOf(moved(motion, local)));
    // The offset sits in the matrix of the source mesh, so local (3, 3, 3) is at world (8, 8, 8),
    // while the targets are computed from the unshifted points. Mesh b thus needs another
    // similarity than mesh a, and one common part cannot be exact for both.
    source.meshes().set("b", meshOf(local, Testing::translation(5, 5, 5)));
    Points bent = moved(motion, local);
    // Bending one vertex by 1 means that no similarity alone can bring mesh b onto its target.
    bent[2] += Eigen::Vector3d(1, 0, 0);
    target.meshes().set("b", meshOf(bent));
    source.pointClouds().set("c", std::make_unique<PointCloud>(local));
    target.pointClouds().set("c", std::make_unique<PointCloud>(moved(motion, local)));
    keypointPair(target, source, motion);

    for (bool rigid : {false, true})
    {
        const std::optional<AnatomicalStructureDeformation> d = AnatomicalStructureDeformation::create(target, source, rigid);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->meshDeformations.size(), 2u);
        EXPECT_EQ(d->pointCloudDeformations.size(), 1u);
        if (rigid)
        {
            EXPECT_EQ(d->globalPart.scale, 1.0);
        }
        // Every mesh point: globalPart(P(p)) is its target.
        for (const char* key : {"a", "b"})
        {
            // Both lists are in world coordinates and in matching order: displacement i belongs to
            // source point i, and that point is compared with target point i.
            const Points sourceWorld = RivizedPluginUtils::getObjectAsVector(source, key, RivizedPlugin::ContentType::Meshes);
            const Points targetWorld = RivizedPluginUtils::getObjectAsVector(target, key, RivizedPlugin::ContentType::Meshes);
            const AnatomicalStructurePointwiseDeformation& part = d->meshDeformations.at(key);
            for (std::size_t i = 0; i < sourceWorld.size(); ++i)
            {
                // The displacements are optional: a part without them is purely linear, which
                // equals a displacement of zero. They apply in the source's frame, so they are
                // added before linearPart.
                const Eigen::Vector3d p =
                    sourceWorld[i] + (part.displacements ? (*part.displacements)[i] : Eigen::Vector3d::Zero());
                EXPECT_LT((d->globalPart * (part.linearPart * p) - targetWorld[i]).norm(), 1e-4) << key << i;
            }
        }
        // Keypoints have no linear part of their own, so their displacements must be adjusted
        // whenever factoring changes globalPart.
        for (const auto& [key, entry] : d->keypointDisplacements)
            EXPECT_LT((d->globalPart * Eigen::Vector3d(entry.first + entry.second) - target.keypoints()[key].value()).norm(),
                      1e-9);
    }
}

TEST(AnatomicalStructureDeformationCreateTest, NothingPairedUpGivesNothing)
{
    GenericAnatomicalStructure target("t"), source("s");
    EXPECT_FALSE(AnatomicalStructureDeformation::create(target, source, false));
    // Three near misses follow: keypoints at the same position under different keys, a shared mesh
    // key whose source has no vertices, and a shared plane. None of them counts as a pair, so the
    // result is as empty as for two empty structures.
    source.keypoints()["a"] = Eigen::Vector3d(1, 2, 3);
    target.keypoints()["b"] = Eigen::Vector3d(1, 2, 3);
    source.meshes().set("empty", std::make_unique<Mesh>());
    target.meshes().set("empty", meshOf({{1, 1, 1}}));
    source.planes()["p"] = Eigen::Vector4d(0, 0, 1, 0);
    target.planes()["p"] = Eigen::Vector4d(0, 0, 1, 0);
    EXPECT_FALSE(AnatomicalStructureDeformation::create(target, source, false));
}

TEST(AnatomicalStructureDeformationTest, FactoringWithRigidDividesThePartsByTheWholeCommonPart)
{
    AnatomicalStructureDeformation d{ScaledIso3()};
    // As the only part with a linear map, this one is itself the common part, with a scale of 2.
    // That scale is divided out of the part, while the new globalPart is held to a scale of 1.
    const ScaledIso3 scaledPart({0, 0, 0}, rotationAbout({0, 0, 1}, 0.3), {1, 0, 0}, 2.0);
    d.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(scaledPart, std::nullopt));
    d.keypointDisplacements["k"] = {Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0.5, 0, 0)};
    d.denseDeformation.emplace(ScaledIso3());
    // Position (1, 2, 3) plus displacement (0.5, 0, 0) gives (1.5, 2, 3), and the identity
    // globalPart leaves it there. Factoring must keep this landing by rewriting the displacement
    // alone, since the position is the keypoint's original place.
    const Eigen::Vector3d landing = d.globalPart * Eigen::Vector3d(1.5, 2, 3);
    d.factorOutCommonLinearPart(true);
    EXPECT_EQ(d.globalPart.scale, 1.0);
    // The part keeps nothing of the common similarity, scale included.
    Testing::expectSameMapping(d.meshDeformations.at("m").linearPart, ScaledIso3(Eigen::Vector3d::Zero()));
    // The dense part started as the identity, so dividing it by the common part leaves the inverse
    // of that part, with a scale of 0.5.
    Testing::expectSameMapping(d.denseDeformation->globalPart, scaledPart.inverse());
    const auto& [position, displacement] = d.keypointDisplacements.at("k");
    EXPECT_EQ(position, Eigen::Vector3d(1, 2, 3));
    EXPECT_LT((d.globalPart * Eigen::Vector3d(position + displacement) - landing).norm(), 1e-12);
}

TEST(AnatomicalStructureDeformationTest, FactoringWithoutPartsOrKeypointsChangesNothing)
{
    AnatomicalStructureDeformation d(motion);
    // A dense part alone supplies no common similarity to factor out, so both similarities must
    // come through unchanged, compared with a tolerance of 0.
    d.denseDeformation.emplace(motion);
    d.factorOutCommonLinearPart(false);
    expectSameFields(d.globalPart, motion, 0.0);
    expectSameFields(d.denseDeformation->globalPart, motion, 0.0);
}

TEST(AnatomicalStructureDeformationTest, CleaningErasesOnlyPartsStrictlyWithinTheTolerance)
{
    auto filled = [] {
        AnatomicalStructureDeformation d{ScaledIso3()};
        ScaledIso3 nearly;
        // The shift of 0.001 lies between the tolerances used below: above 0.0005, so the part
        // survives the second cleaning, and far under 1e9, so the third erases it.
        nearly.translation = {1e-3, 0, 0};
        for (auto* parts : {&d.meshDeformations, &d.pointCloudDeformations, &d.graphDeformations, &d.splineDeformations})
        {
            parts->emplace("identity", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(4, 4, 4)));
            parts->emplace("nearly", AnatomicalStructurePointwiseDeformation(nearly, std::nullopt));
            // The single displacement is zero. It is the presence of the list that protects the
            // part, not the size of its values.
            parts->emplace("displaced", AnatomicalStructurePointwiseDeformation(ScaledIso3(), Points{{0, 0, 0}}));
        }
        d.keypointDisplacements["still"] = {Eigen::Vector3d(1, 1, 1), Eigen::Vector3d::Zero()};
        d.keypointDisplacements["moving"] = {Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(0, 0.01, 0)};
        return d;
    };
    // One value is cleaned three times with a rising tolerance, so each stage starts from what the
    // previous one left.
    AnatomicalStructureDeformation d = filled();
    // The identity parts and the still keypoint deviate by 0, which is not less than 0, so nothing
    // goes.
    d.clean(0.0);
    EXPECT_EQ(d.meshDeformations.size(), 3u) << "the comparison is strict";
    EXPECT_EQ(d.keypointDisplacements.size(), 2u);

    // Now 0 < 0.0005 erases "identity" from each of the four maps and the keypoint "still", while
    // the keypoint "moving" stays with its 0.01.
    d.clean(0.0005);
    for (const auto* parts : {&d.meshDeformations, &d.pointCloudDeformations, &d.graphDeformations, &d.splineDeformations})
    {
        EXPECT_EQ(parts->size(), 2u);
        EXPECT_FALSE(parts->contains("identity"));
    }
    EXPECT_EQ(d.keypointDisplacements.size(), 1u);

    d.clean(1e9);
    EXPECT_EQ(d.meshDeformations.size(), 1u) << "a part with displacements always stays";
    EXPECT_TRUE(d.meshDeformations.contains("displaced"));
    EXPECT_TRUE(d.keypointDisplacements.empty());
}

TEST(AnatomicalStructureDeformationTest, LinearityEmplacingKeysAndComposition)
{
    AnatomicalStructureDeformation d{ScaledIso3()};
    EXPECT_TRUE(d.isLinear());
    d.denseDeformation.emplace(ScaledIso3());
    EXPECT_FALSE(d.isLinear()) << "a dense part alone is not linear";
    // The dense part has to go again, so that the later isLinear() check fails because of the
    // emplaced parts and not because of this one.
    d.denseDeformation.reset();

    using RivizedPlugin::ContentType;
    const Points from = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.emplacePointwiseDeformation("m", ContentType::Meshes, from, moved(motion, from));
    d.emplacePointwiseDeformation("c", ContentType::PointClouds, from, from);
    d.emplacePointwiseDeformation("g", ContentType::Graphs, from, from);
    d.emplacePointwiseDeformation("s", ContentType::Splines, from, from);
    // A keypoint takes exactly one pair here, stored as the position and the difference: (2, 2, 2)
    // - (1, 2, 3) = (1, 0, -1).
    d.emplacePointwiseDeformation("k", ContentType::Keypoints, {{1, 2, 3}}, {{2, 2, 2}});
    // These three calls leave no entry behind: a keypoint with three points instead of one, a
    // plane and an image. The key sets further down contain none of their names.
    d.emplacePointwiseDeformation("two", ContentType::Keypoints, from, from);
    d.emplacePointwiseDeformation("plane", ContentType::Planes, from, from);
    d.emplacePointwiseDeformation("image", ContentType::Images, from, from);
    EXPECT_FALSE(d.isLinear());
    EXPECT_NEAR(d.meshDeformations.at("m").linearPart.scale, 1.2, 1e-9) << "emplaced parts are fitted with scaling";
    EXPECT_EQ(d.keypointDisplacements.at("k"),
              AnatomicalStructureDeformation::KeypointDisplacement(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(1, 0, -1)));
    d.emplacePointwiseDeformation("m", ContentType::Meshes, from, from);
    EXPECT_NEAR(d.meshDeformations.at("m").linearPart.scale, 1.0, 1e-9) << "an emplaced part replaces the old one";

    const AnatomicalStructureDeformation::DeformationKeys keys = d.getDeformationKeys();
    EXPECT_EQ(keys.meshes, std::set<std::string>{"m"});
    EXPECT_EQ(keys.pointClouds, std::set<std::string>{"c"});
    EXPECT_EQ(keys.keypoints, std::set<std::string>{"k"});
    EXPECT_EQ(keys.graphs, std::set<std::string>{"g"});
    EXPECT_EQ(keys.splines, std::set<std::string>{"s"});

    // The deformation is handed over by move because it cannot be copied. Its globalPart was still
    // the identity, as emplacing parts does not touch it, so the product's globalPart is `motion`
    // itself and the parts come along.
    const AnatomicalStructureDeformation composed = motion * std::move(d);
    Testing::expectSameMapping(composed.globalPart, motion);
    EXPECT_EQ(composed.meshDeformations.size(), 1u);
    EXPECT_EQ(composed.keypointDisplacements.size(), 1u);
}

TEST(AnatomicalStructureDeformationCreateTest, ADenseDeformationMovesEveryObjectByItsPointField)
{
    // A uniform field u = (1, -2, 0.5) and the similarity D: p goes to D(p + u).
    ImageDescriptor layout(PixelType::Float, Eigen::Vector3i::Constant(8), 3);
    layout.spacing = Eigen::Vector3d::Constant(4.0);
    auto pointField = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity()));
    float* u = static_cast<TypedImage<float>*>(pointField->displacementField().mem())->pointer();
    for (int v = 0; v < 512; ++v)
    {
        u[3 * v] = 1.0f;
        u[3 * v + 1] = -2.0f;
        u[3 * v + 2] = 0.5f;
    }
    const Eigen::Vector3d shift(1, -2, 0.5);
    GenericAnatomicalStructure structure("s");
    const Points local = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {3, 2, 1}};
    // The field is applied at world positions. Local (3, 2, 1) lies at world (4, 3, 2), the field
    // takes it to (5, 1, 2.5), and `motion` is applied to that.
    structure.meshes().set("m", meshOf(local, Testing::translation(1, 1, 1)));
    structure.splines().set("s", std::make_unique<Spline>(local));
    structure.keypoints()["k"] = Eigen::Vector3d(2, 2, 2);

    const std::optional<AnatomicalStructureDeformation> d =
        AnatomicalStructureDeformation::create(AnatomicalStructureDenseDeformation(motion, pointField), structure, false);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->denseDeformation);
    // The pointers are equal, so the result shares the caller's point field and does not clone it.
    EXPECT_EQ(d->denseDeformation->pointField, pointField);
    expectSameFields(d->globalPart, ScaledIso3(), 0.0);    // nothing is factored out
    const Points world = RivizedPluginUtils::getObjectAsVector(structure, "m", RivizedPlugin::ContentType::Meshes);
    const AnatomicalStructurePointwiseDeformation& part = d->meshDeformations.at("m");
    for (std::size_t i = 0; i < world.size(); ++i)
    {
        const Eigen::Vector3d p = world[i] + (part.displacements ? (*part.displacements)[i] : Eigen::Vector3d::Zero());
        // With globalPart at the identity, the part has to carry both the field and the whole of
        // `motion`.
        EXPECT_LT((part.linearPart * p - motion * Eigen::Vector3d(world[i] + shift)).norm(), 1e-5);
    }
    EXPECT_EQ(d->splineDeformations.size(), 1u);
    const auto& [position, displacement] = d->keypointDisplacements.at("k");
    EXPECT_EQ(position, Eigen::Vector3d(2, 2, 2));
    // The stored displacement leads straight to the final landing: (2, 2, 2) plus the field is (3,
    // 0, 2.5), and `motion` of that is the expected sum.
    EXPECT_LT((position + displacement - motion * Eigen::Vector3d(Eigen::Vector3d(2, 2, 2) + shift)).norm(), 1e-5);

    // The capture must exist before the call to see its message. With neither a point field nor an
    // image field to derive one from, create() returns nothing and logs a single error.
    ScopedLogCapture log;
    EXPECT_FALSE(AnatomicalStructureDeformation::create(AnatomicalStructureDenseDeformation(motion), structure, false));
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    EXPECT_EQ(log.messages(Log::Error)[0].text, "Could not get point deformation");
    EXPECT_EQ(log.messages(Log::Error)[0].category, "");
}
