/*
 * Builds small collections of structures, registers the moving one onto the fixed one with
 * computeRegistration, and compares the resulting points and the captured log with known answers.
 * Extraction samples meshes into point clouds, stored in both collections under keys that begin
 * with Registration::. The ICP step pairs clouds of equal identifier and key and moves the moving
 * structures. The composite runs the two in that order and fails when either of them does. Meshes
 * and clouds come from formulas or seeds, so the true motion is known.
 */
#include "registration/ExtractPointClouds.h"
#include "registration/ICP.h"
#include "registration/PointCloudICP.h"

#include "tests/registration/ICPTestPoints.h"

#include "plugin/RivizedPlugin.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StructureObjectPoints.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/support/LoggedTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::Testing::ICPTestPoints;
using RivizedPlugin::ContentType;
using Revududu::Testing::loggedTexts;

namespace
{
// A closed, lumpy, non-symmetric surface of radius about 15 mm around `centre`.
std::unique_ptr<Mesh> vertebra(const Eigen::Vector3d& centre, int seed)
{
    auto mesh = std::make_unique<Mesh>();
    const int rings = 14;
    const int segments = 28;
    // The poles fit the ring formula: at theta = 0 or pi both sine terms vanish, r is 15 and z is
    // 0.8 * 15 = 12 up or down. The top pole must be added first, as the index formula below
    // counts it as vertex 0.
    mesh->addVertex(centre + Eigen::Vector3d(0, 0, 12));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const double theta = M_PI * i / rings;
            const double phi = 2 * M_PI * j / segments;
            // The seed shifts the phase of one term, so meshes of different seeds differ in shape.
            // Together the two terms change the radius of 15 by no more than 5.
            const double r = 15 + 3 * std::sin(2 * theta) * std::cos(phi + seed) + 2 * std::cos(3 * phi) * std::sin(theta);
            mesh->addVertex(centre + Eigen::Vector3d(1.3 * r * std::sin(theta) * std::cos(phi),
                                                     r * std::sin(theta) * std::sin(phi), 0.8 * r * std::cos(theta)));
        }
    const int bottom = mesh->addVertex(centre + Eigen::Vector3d(0, 0, -12));
    // Turns ring i, counted from 1, and segment j into a vertex index, and wraps j so that the
    // last strip closes on the first: at(2, 3) is 1 + 28 + 3 = 32, and at(1, 28) equals at(1, 0) =
    // 1.
    auto at = [&](int i, int j) { return std::uint32_t(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j)
    {
        // Caps and side strips list their vertices so that the normals point outwards; the bottom
        // cap therefore takes j + 1 before j.
        mesh->addFace({0, at(1, j), at(1, j + 1)});
        mesh->addFace({std::uint32_t(bottom), at(rings - 1, j + 1), at(rings - 1, j)});
        for (int i = 1; i < rings - 1; ++i)
        {
            mesh->addFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh->addFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh;
}

// Keeps faces and vertex order, so vertex v of the copy remains the counterpart of vertex v of the
// mesh, which the index-wise error measures rely on.
std::unique_ptr<Mesh> moved(const Mesh& mesh, const Eigen::Matrix4d& m)
{
    auto copy = std::make_unique<Mesh>(mesh);
    for (int v = 0; v < copy->numberOfVertices(); ++v)
        copy->setVertex(v, (m * mesh.vertex(v).homogeneous()).head<3>());
    return copy;
}

std::unique_ptr<GenericAnatomicalStructure> structureWith(const std::string& identifier)
{
    return std::make_unique<GenericAnatomicalStructure>(identifier);
}

/// Adds a structure of that identifier to both collections, each with a point cloud "c" of its
/// own points.
void addCloudPair(GenericASC& fixed, GenericASC& moving, const std::string& identifier,
                  std::vector<Eigen::Vector3d> fixedPoints, std::vector<Eigen::Vector3d> movingPoints)
{
    auto f = structureWith(identifier);
    f->pointClouds()["c"] = std::make_unique<PointCloud>(std::move(fixedPoints));
    fixed.addAnatomicalStructure(identifier, std::move(f));
    auto m = structureWith(identifier);
    m->pointClouds()["c"] = std::make_unique<PointCloud>(std::move(movingPoints));
    moving.addAnatomicalStructure(identifier, std::move(m));
}

std::vector<Eigen::Vector3d> pointsOf(const AnatomicalStructureCollection& c, const std::string& identifier,
                                      const std::string& key, ContentType kind)
{
    return RivizedPluginUtils::getObjectAsVector(*c.anatomicalStructureByIdentifier(identifier), key, kind);
}

// Pairs points by index, so b must be at least as long as a and in the same order, and a must not
// be empty because the sum is divided by its size.
double rms(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]).squaredNorm();
    return std::sqrt(sum / double(a.size()));
}

// Five vertebrae stacked along z; the fixed ones are the moving ones under a common rigid
// motion and a turn of ±3 degrees each about its own centre.
struct Spine
{
    Spine()
    {
        for (int v = 0; v < 5; ++v)
        {
            const Eigen::Vector3d centre(0, 0, 40.0 * v);
            const std::string id = "L" + std::to_string(v + 1);
            auto mesh = vertebra(centre, v);
            // Structures with even v turn by -3 degrees and the others by 3, about axes that
            // change with v, so no common rigid motion can undo them all.
            Eigen::Matrix4d own = ICPTestPoints::rigid(v % 2 ? 3 : -3, {double(v), 1, 0.5}, {0, 0, 0});
            // Sets the translation to c - R c, so that the centre maps to R c + c - R c = c and
            // stays in place. Without it the turn would be about the origin and swing the upper
            // structures sideways, most of all the last, whose centre is at z = 160.
            own.topRightCorner<3, 1>() = centre - own.topLeftCorner<3, 3>() * centre;
            auto fixedStructure = structureWith(id);
            fixedStructure->meshes()["surface"] = moved(*mesh, commonMotion * own);
            fixed.addAnatomicalStructure(id, std::move(fixedStructure));
            auto movingStructure = structureWith(id);
            movingStructure->meshes()["surface"] = std::move(mesh);
            moving.addAnatomicalStructure(id, std::move(movingStructure));
        }
    }

    // RMS distance of all moving vertices from their fixed counterparts.
    double error(const AnatomicalStructureCollection& m) const
    {
        // Collects all five structures into two lists in the same order, so the result is one RMS
        // over all vertices and not a mean of five.
        std::vector<Eigen::Vector3d> a;
        std::vector<Eigen::Vector3d> b;
        for (int v = 1; v <= 5; ++v)
        {
            const std::string id = "L" + std::to_string(v);
            for (const Eigen::Vector3d& p : pointsOf(m, id, "surface", ContentType::Meshes))
                a.push_back(p);
            for (const Eigen::Vector3d& p : pointsOf(fixed, id, "surface", ContentType::Meshes))
                b.push_back(p);
        }
        return rms(a, b);
    }

    GenericASC fixed;
    GenericASC moving;
    // Default member initialisers run before the constructor body, so this is ready when the body
    // uses it, although it is declared last.
    const Eigen::Matrix4d commonMotion = ICPTestPoints::rigid(2, {1, 0.3, 0.2}, {1.5, -1, 1});
};
}    // namespace

TEST(ExtractPointCloudsTest, ComponentsAddRandomVerticesByAreaWithAFloorOfOne)
{
    // Components of area 50, 150 and 0 (a degenerate triangle), far from each other.
    auto mesh = std::make_unique<Mesh>();
    // Each call adds four vertices of its own and two triangles that meet on the diagonal from a
    // to c, so the rectangles share no vertex and form separate components of area w * h.
    auto rectangle = [&](double w, double h, double x) {
        const int a = mesh->addVertex({x, 0, 0});
        const int b = mesh->addVertex({x + w, 0, 0});
        const int c = mesh->addVertex({x + w, h, 0});
        const int d = mesh->addVertex({x, h, 0});
        mesh->addFace({std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)});
        mesh->addFace({std::uint32_t(a), std::uint32_t(c), std::uint32_t(d)});
    };
    rectangle(5, 10, 0);
    rectangle(10, 15, 100);
    const int e = mesh->addVertex({300, 0, 0});
    mesh->addVertex({301, 0, 0});
    mesh->addVertex({302, 0, 0});
    mesh->addFace({std::uint32_t(e), std::uint32_t(e + 1), std::uint32_t(e + 2)});
    auto structure = structureWith("s");
    structure->meshes()["m"] = std::move(mesh);

    const ExtractPointClouds extraction;
    const auto points = extraction.extractPointsFromObject(*structure, "m", ContentType::Meshes);
    // The areas 50, 150 and 0 give 1, 2 and 1 points. The components lie at x from 0 to 5, 100 to
    // 110 and 300 to 302, so x alone tells which one a point came from.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_LT(points[0].x(), 10.0);
    EXPECT_GE(points[1].x(), 100.0);
    EXPECT_GE(points[2].x(), 100.0);
    EXPECT_NE(points[1], points[2]);
    EXPECT_GE(points[3].x(), 300.0);
    // Sampling is repeatable: a second call on the same object picks the same vertices. The next
    // test relies on this when it compares stored clouds with a fresh extraction.
    EXPECT_EQ(extraction.extractPointsFromObject(*structure, "m", ContentType::Meshes), points);
    EXPECT_TRUE(extraction.extractPointsFromObject(*structure, "none", ContentType::Meshes).empty());
}

TEST(ExtractPointCloudsTest, StoresWorldPointsOfTheFirstCommonObjectUnderARegistrationKey)
{
    GenericASC fixed;
    GenericASC moving;
    auto f = structureWith("a");
    auto m = structureWith("a");
    f->meshes()["mesh"] = vertebra({0, 0, 0}, 1);
    m->meshes()["mesh"] = vertebra({0, 0, 0}, 1);
    f->pointClouds()["cloud"] = std::make_unique<PointCloud>(ICPTestPoints::cloud(10, 1));
    m->pointClouds()["cloud"] = std::make_unique<PointCloud>();
    fixed.addAnatomicalStructure("a", std::move(f));
    moving.addAnatomicalStructure("a", std::move(m));

    ExtractPointClouds extraction;
    ScopedLogCapture log;
    ASSERT_TRUE(extraction.computeRegistration(fixed, moving));
    // The empty moving cloud is skipped; the mesh comes next and is the one point set.
    EXPECT_EQ(loggedTexts(log, Log::Warning), std::vector<std::string>{"Skipping empty point set for a cloud"});
    for (const GenericASC* c : {&fixed, &moving})
    {
        const AnatomicalStructure& s = *c->anatomicalStructureByIdentifier("a");
        ASSERT_TRUE(s.pointClouds().has("Registration::mesh"));
        EXPECT_EQ(s.pointClouds()["Registration::mesh"].value()->points(),
                  extraction.extractPointsFromObject(s, "mesh", ContentType::Meshes));
        EXPECT_FALSE(s.pointClouds().has("Registration::cloud"));
    }

    GenericASC other;
    // Collections with no identifier in common leave nothing to extract, which makes the call
    // fail.
    other.addAnatomicalStructure("b", structureWith("b"));
    log.clear();
    EXPECT_FALSE(extraction.computeRegistration(fixed, other));
    EXPECT_EQ(loggedTexts(log, Log::Error),
              std::vector<std::string>{"No suitable point sets found for ExtractPointClouds registration."});
}

TEST(PointCloudICPTest, PairsCloudsByIdentifierAndKeyAndReportsWhatItFound)
{
    GenericASC fixed;
    GenericASC moving;
    auto f = structureWith("a");
    f->pointClouds()["a"] = std::make_unique<PointCloud>(ICPTestPoints::cloud(200, 1));
    f->pointClouds()["b"] = std::make_unique<PointCloud>(ICPTestPoints::cloud(200, 2));
    auto m = structureWith("a");
    m->pointClouds()["a"] = std::make_unique<PointCloud>(ICPTestPoints::cloud(200, 1));
    // Key b exists on both sides, but as a mesh on the moving one, so only key a makes a pair of
    // clouds.
    m->meshes()["b"] = vertebra({0, 0, 0}, 0);
    fixed.addAnatomicalStructure("a", std::move(f));
    moving.addAnatomicalStructure("a", std::move(m));

    PointCloudICP icp;
    ScopedLogCapture log;
    EXPECT_TRUE(icp.computeRegistration(fixed, moving));
    EXPECT_EQ(loggedTexts(log, Log::Warning), std::vector<std::string>{"No matching moving pointcloud for identifier 'a', key 'b'"});
    EXPECT_EQ(loggedTexts(log, Log::Info)[0], "Found 1 fixed and 1 moving point sets for ICP registration.");

    GenericASC none;
    log.clear();
    EXPECT_FALSE(icp.computeRegistration(none, moving));
    // Pairs are looked up from the fixed side, so an empty fixed collection gives 0 moving sets
    // even though the moving one still has its cloud.
    EXPECT_EQ(loggedTexts(log, Log::Info), std::vector<std::string>{"Found 0 fixed and 0 moving point sets for ICP registration."});
    EXPECT_EQ(loggedTexts(log, Log::Error),
              std::vector<std::string>{
                  "No point clouds found for ICP registration. Make sure to run ExtractPointClouds first."});

    ICP composite;
    log.clear();
    EXPECT_FALSE(composite.computeRegistration(none, moving));
    // The composite adds its own error after that of the failed extraction and does not go on to
    // the ICP step, which would have logged a third.
    EXPECT_EQ(loggedTexts(log, Log::Error),
              (std::vector<std::string>{"No suitable point sets found for ExtractPointClouds registration.",
                                        "ICP: Point cloud extraction failed."}));

    // A fixed mesh and a moving point cloud of one key: only the fixed side gets a temporary
    // cloud, which finds no partner.
    GenericASC meshOnly;
    auto f2 = structureWith("a");
    f2->meshes()["b"] = vertebra({0, 0, 0}, 0);
    meshOnly.addAnatomicalStructure("a", std::move(f2));
    GenericASC cloudOnly;
    auto m2 = structureWith("a");
    m2->pointClouds()["b"] = std::make_unique<PointCloud>(ICPTestPoints::cloud(20, 5));
    cloudOnly.addAnatomicalStructure("a", std::move(m2));
    log.clear();
    EXPECT_FALSE(composite.computeRegistration(meshOnly, cloudOnly));
    EXPECT_EQ(loggedTexts(log, Log::Warning),
              std::vector<std::string>{"No matching moving pointcloud for identifier 'a', key 'Registration::b'"});
    EXPECT_EQ(loggedTexts(log, Log::Error).back(), "ICP: ICP registration failed.");
}

TEST(PointCloudICPTest, InterdependenceOneMovesAllCloudsByOneTransformAndAnyOtherValueByOneEach)
{
    // Two structures moved differently: one transform keeps their relative placement.
    const auto a = ICPTestPoints::cloud(300, 3);
    auto b = ICPTestPoints::cloud(300, 4);
    for (Eigen::Vector3d& p : b)
        p += Eigen::Vector3d(0, 0, 120);
    // The value 0.999 sits just below 1.0 to show that being close to it does not select the
    // shared transform.
    for (double interdependence : {1.0, 0.999})
    {
        SCOPED_TRACE(interdependence);
        GenericASC fixed;
        GenericASC moving;
        // The turns of 4 degrees about x and -4 about y disagree, so separate fits end in
        // different transforms while a shared one has to compromise.
        for (const auto& [id, points, motion] :
             {std::tuple{"a", a, ICPTestPoints::rigid(4, {1, 0, 0}, {1, 0, 0})},
              std::tuple{"b", b, ICPTestPoints::rigid(-4, {0, 1, 0}, {0, 1, 0})}})
            addCloudPair(fixed, moving, id, ICPTestPoints::mapped(motion, points), points);
        PointCloudICP icp;
        icp.minObjectInterdependence.setValue(interdependence);
        ScopedLogCapture log;
        ASSERT_TRUE(icp.computeRegistration(fixed, moving));
        const auto movedA = pointsOf(moving, "a", "c", ContentType::PointClouds);
        const auto movedB = pointsOf(moving, "b", "c", ContentType::PointClouds);
        // a still holds the points from before the run, and fitting them to the moved ones by
        // index recovers the transform that was applied. The maps view a vector of points as a 3 x
        // 300 matrix, so the 300 must match the cloud size above.
        const Eigen::Matrix4d ta = Eigen::umeyama(Eigen::Map<const Eigen::Matrix3Xd>(a[0].data(), 3, 300),
                                                  Eigen::Map<const Eigen::Matrix3Xd>(movedA[0].data(), 3, 300), true);
        const Eigen::Matrix4d tb = Eigen::umeyama(Eigen::Map<const Eigen::Matrix3Xd>(b[0].data(), 3, 300),
                                                  Eigen::Map<const Eigen::Matrix3Xd>(movedB[0].data(), 3, 300), true);
        // A shared transform leaves ta and tb equal up to rounding; separate ones must differ by
        // clearly more than that, 1e-6 against 1e-9.
        if (interdependence == 1.0)
            EXPECT_LT((ta - tb).cwiseAbs().maxCoeff(), 1e-9);
        else
            EXPECT_GT((ta - tb).cwiseAbs().maxCoeff(), 1e-6);
    }
}

// One structure by structure, the first change is the largest over every pair, however few
// iterations are allowed: four structures of which only the last is out of place, at most three
// iterations, run all three (the first moves the last structure, the next two settle).
TEST(PointCloudICPTest, PerStructureRunsMeasureEveryPairWhenThereAreMorePairsThanIterations)
{
    GenericASC fixed;
    GenericASC moving;
    for (int s = 0; s < 4; ++s)
    {
        const std::string id(1, char('a' + s));
        std::vector<Eigen::Vector3d> points = ICPTestPoints::cloud(200, unsigned(10 + s));
        for (Eigen::Vector3d& p : points)
            p.z() += 100.0 * s;
        const Eigen::Matrix4d motion =
            s == 3 ? ICPTestPoints::rigid(0, {1, 0, 0}, {0.5, -0.3, 0.2}) : Eigen::Matrix4d::Identity().eval();
        addCloudPair(fixed, moving, id, ICPTestPoints::mapped(motion, points), points);
    }
    PointCloudICP icp;
    icp.minObjectInterdependence.setValue(0.0);
    // Convergence needs two small changes in a row. Iteration 1 moves d by its shift and
    // iterations 2 and 3 change next to nothing, so the run ends at 3. If the move of d were left
    // out of the first change, it would end at 2.
    icp.maxIterations.setValue(3);
    ScopedLogCapture log;
    ASSERT_TRUE(icp.computeRegistration(fixed, moving));
    const std::vector<std::string> info = loggedTexts(log, Log::Info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1].rfind("ICP converged after 3 iterations.", 0), 0u) << info[1];
    const auto moved = pointsOf(moving, "d", "c", ContentType::PointClouds);
    EXPECT_LT(rms(moved, pointsOf(fixed, "d", "c", ContentType::PointClouds)), 1e-6);
}

TEST(ICPTest, RegistersFiveVertebraeOneByOneOrByTheirCommonMotion)
{
    {
        Spine spine;
        ICP icp;
        icp.minObjectInterdependence.setValue(0.0);
        ScopedLogCapture log;
        // The starting error has to exceed 1, so that ending below 0.1 shows a real improvement.
        const double before = spine.error(spine.moving);
        ASSERT_TRUE(icp.computeRegistration(spine.fixed, spine.moving));
        EXPECT_GT(before, 1.0);
        EXPECT_LT(spine.error(spine.moving), 0.1);
    }
    {
        Spine spine;
        // The best a common motion can do: undo it exactly, leaving the ±3 degrees.
        GenericASC reference;
        for (int v = 1; v <= 5; ++v)
        {
            const std::string id = "L" + std::to_string(v);
            auto s = structureWith(id);
            // Gives the moving meshes the common motion alone, so their remaining error comes from
            // the individual turns.
            s->meshes()["surface"] = moved(*spine.moving.anatomicalStructureByIdentifier(id)->meshes()["surface"].value(),
                                           spine.commonMotion);
            reference.addAnatomicalStructure(id, std::move(s));
        }
        // The parameter minObjectInterdependence keeps its default, which is expected here to give
        // all vertebrae one common transform.
        ICP icp;
        ScopedLogCapture log;
        ASSERT_TRUE(icp.computeRegistration(spine.fixed, spine.moving));
        // One transform cannot remove the individual turns, so the limit is relative: within 5
        // percent of the reference error.
        EXPECT_LT(spine.error(spine.moving), 1.05 * spine.error(reference));
    }
}

TEST(ICPMethodsTest, InitFilesTheThreeMethodsUnderTheirIdentifiersWithTheirChoiceLists)
{
    RivizedPlugin::RivizedPlugin plugin;
    // The create calls below depend on init having filled the factory, so it has to come first.
    ASSERT_EQ(plugin.init(), 0);
    const ASCRegistrationMethod::Factory& factory = ASCRegistrationMethod::factory();
    EXPECT_NE(dynamic_cast<ExtractPointClouds*>(factory.create("ExtractPointClouds").get()), nullptr);
    EXPECT_NE(dynamic_cast<PointCloudICP*>(factory.create("PointCloudICP").get()), nullptr);
    const std::unique_ptr<ASCRegistrationMethod> icp = factory.create("ICP");
    ASSERT_NE(dynamic_cast<ICP*>(icp.get()), nullptr);
    EXPECT_EQ(icp->name(), "ICP");

    // The composite's configuration holds its own four parameters only.
    std::vector<std::string> names;
    for (const ParameterBase* parameter : icp->parameters())
        names.push_back(parameter->name());
    // The order of the parameters counts as well as their names, and those of the two inner steps
    // must not show up.
    EXPECT_EQ(names, (std::vector<std::string>{"deformationModel", "correspondenceDirection", "maxIterations",
                                               "minObjectInterdependence"}));
    const auto& composite = dynamic_cast<const ICP&>(*icp);
    EXPECT_EQ(composite.deformationModel.attributes().at("values"), "Translation,Rigid,RigidScaling,VolumePreserving,FullAffine");
    EXPECT_EQ(composite.correspondenceDirection.attributes().at("values"), "ProjectOntoFixed, ProjectOntoMoving,Symmetric");
    EXPECT_EQ(ExtractPointClouds().pointsetMode.attributes().at("values"), "SinglePointSetPerStructure, Everything");
}
