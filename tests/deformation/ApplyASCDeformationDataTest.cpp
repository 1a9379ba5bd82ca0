// Sampling collection deformations into correspondence records, and the records' maps.
#include "deformation/ASCDeformation.h"
#include "deformation/ApplyASCDeformation.h"
#include "platform/core/FitAffineTransform.h"
#include "platform/core/RandomGenerator.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/deformation/ApplyASCDeformationTesting.h"
#include "tests/deformation/CollectionDeformationTesting.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace Revududu;
using Records = ApplyASCDeformation::DeformationData;

namespace
{
// The rotation axis (1, 2, 2)/3 is oblique, and centre, translation and scale all differ from
// neutral, so this does not commute with otherSimilarity(). A product taken in the wrong order
// therefore gives visibly different targets.
ScaledIso3 someSimilarity()
{
    return ScaledIso3(Eigen::Vector3d(1, 2, 3), Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 2).normalized()).matrix(),
                      Eigen::Vector3d(4, -2, 1), 1.2);
}

ScaledIso3 otherSimilarity()
{
    // Scale 0.9 against the 1.2 above: the product of both scales by 1.08, so dropping either
    // factor shows in the matrices as well as in the positions.
    return ScaledIso3(Eigen::Vector3d(-3, 0, 5), Eigen::AngleAxisd(-0.2, Eigen::Vector3d::UnitZ()).matrix(),
                      Eigen::Vector3d(0, 1, -2), 0.9);
}

// A mesh of n vertices spread at random over a 20 mm box (the same ones for the same n).
std::unique_ptr<Mesh> meshOf(int n, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    // Seeding with n lets a test call meshOf(6) a second time and compare against the same
    // vertices, without keeping a pointer to the mesh it handed to a collection.
    std::mt19937 random{std::uint32_t(n)};
    std::uniform_real_distribution<double> uniform(0.0, 20.0);
    auto mesh = std::make_unique<Mesh>();
    for (int i = 0; i < n; ++i)
        mesh->addVertex(Eigen::Vector3d(uniform(random), uniform(random), uniform(random)));
    // The vertices stay in the mesh's own coordinates and the placement is kept apart as its
    // matrix, so code that samples the mesh has to apply the matrix to get world positions.
    mesh->setMatrix(toWorld);
    return mesh;
}

// Evaluates a record's target as matrix * (keypoint + displacement): the displacement is added
// before the matrix, so it is measured in the sample's space and not in the deformed one.
Eigen::Vector3f targetOf(const Records& data, std::size_t record)
{
    // The keypoint's fourth component is no coordinate but the index of the record's matrix,
    // stored as a float. Several records may share one matrix.
    const Eigen::Matrix4f& m = data.matrices[std::size_t(data.keypoints[record].w())];
    // Both vectors are cut to three components because their w entries carry other data;
    // homogeneous() then appends the 1 that makes the matrix's translation count.
    return (m * (data.keypoints[record].head<3>() + data.displacements[record].head<3>()).homogeneous()).head<3>();
}

class ApplyASCDeformationDataTest : public testing::Test
{
protected:
    Testing::ShaderRepository shaders;
    // Gives nullopt when the records cannot be built. `second` stays null in tests where the
    // objects of the first collection alone supply the samples.
    std::optional<Records> build(const ASCDeformation& deformation, const AnatomicalStructureCollection* second = nullptr)
    {
        return applier.buildDeformationData(*collection, deformation, second);
    }

    ApplyASCDeformation applier;
    // Has to be declared before `structure`: members are initialised in declaration order, and the
    // reference below is bound to an element this collection owns.
    std::unique_ptr<GenericASC> collection = Testing::collectionOf({"s"});
    AnatomicalStructure& structure = *collection->anatomicalStructureByIdentifier("s");
};

// Keypoint displacements p -> G(p + d) under the linear part L.
ASCDeformation keypointDeformation(int count)
{
    // The result holds the collection-wide similarity as its linear part and one structure "s",
    // whose own similarity applies before it.
    ASCDeformation deformation(someSimilarity());
    AnatomicalStructureDeformation part(otherSimilarity());
    // The first four points span a volume, so four are enough to determine an affine map. The
    // array has five entries, which is the largest `count` a caller may pass.
    const Eigen::Vector3d points[] = {{0, 0, 0}, {10, 0, 0}, {0, 8, 1}, {2, 3, 9}, {7, 7, 7}};
    // Keys run "a", "b", "c" and so on, so key order equals index order. The i * i term keeps the
    // fifth displacement off the affine map set by the first four: for i = 4 it is (2, -0.3, 3.2).
    // With five keypoints a fit therefore leaves a residual.
    for (int i = 0; i < count; ++i)
        part.keypointDisplacements[std::string(1, char('a' + i))] = {points[i], Eigen::Vector3d(0.5 * i, -0.3, 0.2 * i * i)};
    deformation.structureDeformations.emplace("s", std::move(part));
    return deformation;
}
}    // namespace

TEST_F(ApplyASCDeformationDataTest, KeypointsTakeTheStructuresMatrixOrTheirAffineFitAndKeepTheirTargets)
{
    // The counts lie on both sides of the point where a fit becomes possible: three keypoints fall
    // back to the structure's matrix, four are met exactly by an affine map, and five are only
    // approximated.
    for (int count : {3, 4, 5})
    {
        SCOPED_TRACE(count);
        const ASCDeformation deformation = keypointDeformation(count);
        const std::optional<Records> data = build(deformation);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->size(), std::size_t(count));
        ASSERT_EQ(data->matrices.size(), std::size_t(count));
        // Read from right to left: the structure's similarity acts first, the collection's linear
        // part last.
        const ScaledIso3 structureTransform = deformation.linearPart * otherSimilarity();
        std::vector<Eigen::Vector3d> points;
        std::vector<Eigen::Vector3d> targets;
        // The records are compared by index with the order of this loop, so both must follow the
        // order of the keypoint container.
        for (const auto& [key, entry] : deformation.structureDeformations.at("s").keypointDisplacements)
        {
            points.push_back(entry.first);
            targets.push_back(structureTransform * (entry.first + entry.second));
        }
        // An affine map in space has 12 unknowns and a point pair gives 3 equations, so fewer than
        // 4 pairs cannot fix it.
        const Eigen::Matrix4d expected =
            count < 4 ? structureTransform.toMatrix() : Math::fitAffineTransform(points, targets);
        for (std::size_t i = 0; i < data->size(); ++i)
        {
            // Each keypoint has a matrix slot of its own, even though all slots hold the same
            // matrix here.
            EXPECT_EQ(data->keypoints[i].w(), float(i));
            EXPECT_EQ(data->keypoints[i].head<3>(), points[i].cast<float>());
            EXPECT_EQ(data->displacements[i].w(), 1.0f);
            EXPECT_TRUE(data->matrices[i].isApprox(expected.cast<float>(), 1e-5f)) << data->matrices[i];
            EXPECT_TRUE((data->matrices[i] * data->inverseMatrices[i]).isIdentity(1e-4f));
            // The target must hold whichever matrix was chosen. With five keypoints the fit misses
            // the targets, and the record's displacement has to take up the difference.
            EXPECT_LT((targetOf(*data, i) - targets[i].cast<float>()).norm(), 1e-3f) << i;
        }
    }
}

TEST_F(ApplyASCDeformationDataTest, MeshesAreSubsampledReproduciblyAndTheirRecordsKeepTheirTargets)
{
    structure.meshes().set("small", meshOf(50));
    // The mesh lies 40 mm up in world space while its vertices have z from 0 to 20, so a record
    // with z below 40 would reveal that the mesh's matrix was ignored.
    structure.meshes().set("large", meshOf(1000, Testing::translation(0, 0, 40)));
    ASCDeformation deformation(someSimilarity());
    AnatomicalStructureDeformation part(otherSimilarity());
    // Only "small" gets a pointwise part, with one displacement for each of its 50 vertices.
    // "large" is left without one and must be sampled all the same.
    part.meshDeformations.emplace("small", AnatomicalStructurePointwiseDeformation(ScaledIso3(Eigen::Vector3d(1, 1, 1)),
                                                                                  std::vector<Eigen::Vector3d>(50, Eigen::Vector3d(0.1, 0.2, 0.3))));
    deformation.structureDeformations.emplace("s", std::move(part));

    const std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    // With the default of 100 vertices per mesh, the 1000 vertices are thinned to 100 and the 50
    // are all taken: 100 + 50 = 150 records, with one matrix per mesh.
    ASSERT_EQ(data->size(), 150u);
    ASSERT_EQ(data->matrices.size(), 2u);
    // "large" sorts first.
    std::set<std::vector<float>> distinct;
    for (std::size_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ(data->keypoints[i].w(), 0.0f);
        EXPECT_GE(data->keypoints[i].z(), 40.0f);
        distinct.insert({data->keypoints[i].x(), data->keypoints[i].y(), data->keypoints[i].z()});
    }
    // A hundred different positions show that the vertices are drawn without repetition.
    EXPECT_EQ(distinct.size(), 100u);
    const ScaledIso3 structureTransform = deformation.linearPart * otherSimilarity();
    for (std::size_t i = 100; i < 150; ++i)
    {
        EXPECT_EQ(data->keypoints[i].w(), 1.0f);
        const Eigen::Vector3d p = data->keypoints[i].head<3>().cast<double>();
        const Eigen::Vector3d expected = structureTransform * (p + Eigen::Vector3d(0.1, 0.2, 0.3));
        EXPECT_LT((targetOf(*data, i).cast<double>() - expected).norm(), 1e-3) << i;
    }
    // A second build on the same applier must agree bit for bit, so the draw may not depend on
    // random state left over from the first build.
    const std::optional<Records> again = build(deformation);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->keypoints, data->keypoints);
    EXPECT_EQ(again->displacements, data->displacements);
}

TEST_F(ApplyASCDeformationDataTest, PointCloudsWithoutAPartAreSkippedOnlyWhileOtherObjectsHaveParts)
{
    structure.meshes().set("mesh", meshOf(5));
    structure.pointClouds().set("cloud", std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{{1, 2, 3}, {4, 5, 6}}));
    ASCDeformation deformation{ScaledIso3()};
    AnatomicalStructureDeformation part(otherSimilarity());
    // This part changes nothing about the mesh's shape, but its presence is what makes the cloud,
    // which has no part, drop out of the first build.
    part.meshDeformations.emplace("mesh", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(0, 0, 0)));
    deformation.structureDeformations.emplace("s", std::move(part));
    std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 5u);
    EXPECT_EQ(data->matrices.size(), 1u);

    // With no object part left, objects without one are no longer skipped: the 5 mesh vertices and
    // the 2 cloud points give 7 records, and the cloud gets the second matrix.
    deformation.structureDeformations.at("s").meshDeformations.clear();
    data = build(deformation);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 7u);
    EXPECT_EQ(data->matrices.size(), 2u);
    // The cloud's records follow the mesh's, so its first point is record 5 and refers to matrix
    // 1.
    EXPECT_EQ(data->keypoints[5], Eigen::Vector4f(1, 2, 3, 1));
    EXPECT_LT((targetOf(*data, 5) - (otherSimilarity() * Eigen::Vector3d(1, 2, 3)).cast<float>()).norm(), 1e-4f);
}

TEST_F(ApplyASCDeformationDataTest, ObjectsOfTheSecondStructureAloneStandForTheTargetUnlessTheyCarryDisplacements)
{
    auto second = Testing::collectionOf({"s"});
    // The mesh exists in the second collection only, so its vertices are positions after the
    // deformation. The samples have to be found by mapping them back.
    second->anatomicalStructureByIdentifier("s")->meshes().set("m", meshOf(6));
    ASCDeformation deformation(someSimilarity());
    AnatomicalStructureDeformation part(otherSimilarity());
    part.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(ScaledIso3(Eigen::Vector3d(0, 0, 0)),
                                                                              std::nullopt));
    deformation.structureDeformations.emplace("s", std::move(part));
    const std::optional<Records> data = build(deformation, second.get());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 6u);
    const std::unique_ptr<Mesh> mesh = meshOf(6);
    for (std::size_t i = 0; i < 6; ++i)
    {
        // Mapping a vertex back through the full transform and forward again returns it, so
        // nothing but rounding is left for the displacement.
        EXPECT_LT(data->displacements[i].head<3>().norm(), 1e-4f);
        EXPECT_LT((targetOf(*data, i) - mesh->vertex(int(i)).cast<float>()).norm(), 1e-3f) << i;
    }

    // The count matches the mesh's 6 vertices, so a size mismatch cannot be the cause of the
    // failure. Displacements belong to vertices before the deformation, and the first collection
    // has no such mesh.
    deformation.structureDeformations.at("s").meshDeformations.at("m").displacements =
        std::vector<Eigen::Vector3d>(6, Eigen::Vector3d::Ones());
    ScopedLogCapture log;
    EXPECT_FALSE(build(deformation, second.get()));
    // The object's error comes first, then that of the structure containing it; the comparison
    // checks the order too.
    EXPECT_EQ(Testing::applyMessages(log, Log::Error), (std::vector<std::string>{"Nonlinear deformation for non-present Mesh",
                                               "Failed to build deformation data for AnatomicalStructure s"}));
}

// The keypoints' structure-wide fit weighs every record of the structure by its own target: a
// mesh moved 6 mm further than the keypoints pulls the fit along.
TEST_F(ApplyASCDeformationDataTest, TheStructureWideFitTakesEachRecordsOwnTarget)
{
    structure.meshes().set("m", meshOf(8));
    ASCDeformation deformation{ScaledIso3()};
    AnatomicalStructureDeformation part{ScaledIso3()};
    part.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(
                                           ScaledIso3(Eigen::Vector3d(0, 0, 0), Eigen::Matrix3d::Identity(),
                                                      Eigen::Vector3d(6, 0, 0), 1.0),
                                           std::nullopt));
    // The keypoints stay where they are, so a fit over them alone would be the identity.
    const Eigen::Vector3d keypoints[] = {{0, 0, 0}, {10, 0, 0}, {0, 8, 1}, {2, 3, 9}};
    for (int i = 0; i < 4; ++i)
        part.keypointDisplacements[std::string(1, char('a' + i))] = {keypoints[i], Eigen::Vector3d::Zero()};
    deformation.structureDeformations.emplace("s", std::move(part));
    const std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 12u);

    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector3d> targets;
    // The mesh's 8 records come before the 4 keypoints. The points are read back from the records,
    // so the expected fit uses the same order and the same float rounding.
    for (std::size_t i = 0; i < 8; ++i)
    {
        points.push_back(data->keypoints[i].head<3>().cast<double>());
        targets.push_back(points.back() + Eigen::Vector3d(6, 0, 0));
    }
    for (const Eigen::Vector3d& p : keypoints)
    {
        points.push_back(p);
        targets.push_back(p);
    }
    const Eigen::Matrix4f fit = Math::fitAffineTransform(points, targets).cast<float>();
    // Guards the comparison below: if the mesh's 6 mm shift had no effect, an identity matrix
    // would pass for a fit.
    EXPECT_FALSE(fit.isIdentity(1e-2f));
    for (std::size_t i = 8; i < 12; ++i)
    {
        // Matrix 0 belongs to the mesh and matrices 1 to 4 to the keypoints, so record 8 uses
        // matrix 1 and record 11 uses matrix 4.
        EXPECT_TRUE(data->matrices[i - 7].isApprox(fit, 1e-4f)) << data->matrices[i - 7];
        EXPECT_LT((targetOf(*data, i) - keypoints[i - 8].cast<float>()).norm(), 1e-3f);
    }
}

TEST_F(ApplyASCDeformationDataTest, MissingStructuresCountAsEmptyAndNegativeCountsDrawNoVertex)
{
    structure.meshes().set("m", meshOf(20));
    ASCDeformation deformation{ScaledIso3()};
    // Moves the two-keypoint part out of the temporary deformation and files it under a name the
    // collection does not have. Its keypoints carry their own positions, so they still give
    // records.
    deformation.structureDeformations.emplace(
        "absent", std::move(keypointDeformation(2).structureDeformations.extract("s").mapped()));
    deformation.structureDeformations.emplace("s", AnatomicalStructureDeformation(otherSimilarity()));
    // Set directly on the applier and passed to the build without compute(), whose range check
    // would refuse a negative count.
    applier.approximateVerticesPerMesh.setValue(-5);
    const std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 2u);
    // Two keypoints, then the mesh's matrix slot without records.
    EXPECT_EQ(data->matrices.size(), 3u);
    EXPECT_EQ(data->keypoints[1].w(), 1.0f);
}

TEST_F(ApplyASCDeformationDataTest, InvertingTwiceGivesTheRecordsBackAndTheForwardMapHitsTheTargets)
{
    // The 30 mm shift separates the mesh's samples from the keypoints, which lie between 0 and 10
    // mm along x.
    structure.meshes().set("m", meshOf(30, Testing::translation(30, 0, 0)));
    ASCDeformation deformation = keypointDeformation(5);
    deformation.structureDeformations.at("s").meshDeformations.emplace(
        "m", AnatomicalStructurePointwiseDeformation(someSimilarity(), std::vector<Eigen::Vector3d>(30, Eigen::Vector3d(0.4, 0, -0.2))));
    const std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    for (std::size_t i = 0; i < data->size(); ++i)
    {
        // At a sample the blended map has to return that sample's own target, despite the 34 other
        // records.
        const Eigen::Vector3d atSample =
            ApplyASCDeformation::mapForward(data->keypoints[i].head<3>().cast<double>(), *data);
        EXPECT_LT((atSample.cast<float>() - targetOf(*data, i)).norm(), 1e-3f) << i;
    }

    // The inversion works in place, so it runs on a clone and `data` remains as the reference for
    // both checks.
    Records inverted = data->clone();
    ApplyASCDeformation::invertDeformationData(inverted);
    for (std::size_t i = 0; i < data->size(); ++i)
        EXPECT_LT((targetOf(inverted, i) - data->keypoints[i].head<3>()).norm(), 1e-3f) << i;
    ApplyASCDeformation::invertDeformationData(inverted);
    for (std::size_t i = 0; i < data->size(); ++i)
    {
        // All four components are compared, so the matrix index in w must survive both inversions
        // as well as the position.
        EXPECT_LT((inverted.keypoints[i] - data->keypoints[i]).norm(), 1e-4f) << i;
        EXPECT_LT((inverted.displacements[i] - data->displacements[i]).norm(), 1e-3f) << i;
    }
    // Compared without tolerance: exchanging a matrix with its stored inverse twice passes, while
    // inverting it numerically twice could fail by rounding.
    for (std::size_t s = 0; s < data->matrices.size(); ++s)
        EXPECT_EQ(inverted.matrices[s], data->matrices[s]);
}

TEST_F(ApplyASCDeformationDataTest, LeftMultiplyMovesEveryTargetAndTheBackwardMapUndoesTheForwardMap)
{
    const std::optional<Records> built = build(keypointDeformation(4));
    ASSERT_TRUE(built);
    Records data = built->clone();
    // leftMultiply changes the records it is given, hence the clone; `built` still has the targets
    // from before.
    applier.leftMultiply(someSimilarity(), data);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        EXPECT_LT((targetOf(data, i).cast<double>() - someSimilarity() * targetOf(*built, i).cast<double>()).norm(), 1e-3);
        // The stored inverses have to follow the new matrices, or the two would no longer cancel.
        // Indexing by record works because each keypoint has its own matrix.
        EXPECT_TRUE((data.matrices[i] * data.inverseMatrices[i]).isIdentity(1e-4f));
    }
    const Eigen::Vector3d x(3, 4, 5);
    // The point is not a sample, so both maps blend several records there. The round trip is held
    // to half a millimetre and not to rounding error.
    EXPECT_LT((ApplyASCDeformation::mapBackward(ApplyASCDeformation::mapForward(x, data), data) - x).norm(), 0.5);

    const Records empty;
    // Without records there is nothing to blend, and the maps answer NaN in all three components
    // instead of returning x unchanged.
    EXPECT_TRUE(ApplyASCDeformation::mapForward(x, empty).array().isNaN().all());
    EXPECT_TRUE(ApplyASCDeformation::mapBackward(x, empty).array().isNaN().all());
}

// Points in one plane leave an affine map across the plane free: such an object keeps its own
// matrix, and its records their targets.
TEST_F(ApplyASCDeformationDataTest, AFlatObjectKeepsItsOwnMatrix)
{
    // A grid of 4 by 3 vertices, 5 mm apart, in the plane z = 0: vertex 7 lies at (15, 5, 0).
    // Twelve points exceed the four a fit needs, so it is their flatness, not their number, that
    // rules the fit out.
    auto flat = std::make_unique<Mesh>();
    for (int i = 0; i < 12; ++i)
        flat->addVertex(Eigen::Vector3d(i % 4, i / 4, 0.0) * 5.0);
    structure.meshes().set("flat", std::move(flat));
    ASCDeformation deformation(someSimilarity());
    AnatomicalStructureDeformation part(otherSimilarity());
    // The displacement points out of the plane, the direction in which the vertices say nothing
    // about an affine map.
    part.meshDeformations.emplace("flat", AnatomicalStructurePointwiseDeformation(
                                              someSimilarity(), std::vector<Eigen::Vector3d>(12, Eigen::Vector3d(0, 0, 0.5))));
    deformation.structureDeformations.emplace("s", std::move(part));
    const std::optional<Records> data = build(deformation);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 12u);
    // The transforms nest from the inside out: object, then structure, then the collection's
    // linear part.
    const ScaledIso3 objectTransform = deformation.linearPart * otherSimilarity() * someSimilarity();
    EXPECT_TRUE(data->matrices[0].isApprox(objectTransform.toMatrix().cast<float>(), 1e-5f));
    for (std::size_t i = 0; i < 12; ++i)
    {
        const Eigen::Vector3d p = data->keypoints[i].head<3>().cast<double>();
        EXPECT_LT((targetOf(*data, i).cast<double>() - objectTransform * (p + Eigen::Vector3d(0, 0, 0.5))).norm(), 1e-3) << i;
    }
}
