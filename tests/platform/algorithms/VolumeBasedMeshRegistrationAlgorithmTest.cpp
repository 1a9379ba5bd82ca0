/*
 * Tests the registration that deforms a moving mesh onto a fixed one. The moving meshes are mostly
 * made by applying a known motion to the fixed mesh, so vertex i of one belongs to vertex i of the
 * other and the right answer is known. compute writes its result into the moving mesh, and into
 * the additional point cloud if there is one; distances to the fixed surface are then compared
 * with limits tied to the grid spacing. The last test runs bad input through both initialize and
 * compute and checks the messages and that nothing moved.
 */
#include "platform/algorithms/VolumeBasedMeshRegistrationAlgorithm.h"

#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/PointCloud.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

using namespace Revududu;

namespace
{
using Motion = std::function<Eigen::Vector3d(const Eigen::Vector3d&)>;

// A copy of the mesh with every vertex moved, kept in a frame of its own.
Mesh moved(const Mesh& mesh, const Motion& motion, const Eigen::Affine3d& frame)
{
    // The copy keeps the faces. Storing frame⁻¹ · motion(p) makes the world position motion(p)
    // whatever the frame; the input's own matrix is not applied to p, so pass a mesh whose local
    // and world coordinates agree.
    Mesh result(mesh);
    result.setMatrixToWorld(frame.matrix());
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        result.setVertex(i, frame.inverse() * motion(mesh.vertex(i)));
    return result;
}

// The root mean square distance of the mesh's vertices (world) to the surface.
double rmsDistance(const Mesh& mesh, const MeshSurfaceSearch& surface)
{
    // One-sided: a part of the surface that no mesh vertex comes near does not raise the result.
    double sum = 0.0;
    const TriangleSurface world = TriangleSurface::fromMesh(mesh);
    for (const Eigen::Vector3d& p : world.vertices)
        sum += std::pow(surface.closest(p).distance, 2);
    return std::sqrt(sum / double(world.vertices.size()));
}

Eigen::Vector3d rotated15AboutDiagonal(const Eigen::Vector3d& p)
{
    // Turns about the origin first, then shifts by (4, -3, 5), about 7.1 mm.
    return Eigen::AngleAxisd(15.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 1, 0).normalized()) * p +
           Eigen::Vector3d(4, -3, 5);
}
}    // namespace

TEST(VolumeBasedMeshRegistrationAlgorithmTest, DeformsABentRotatedSurfaceOntoTheFixedOne)
{
    const double spacing = 2.0;
    const Mesh fixed = *Testing::asymmetricBlob(30, 48);
    ASSERT_TRUE(fixed.isWatertight(false));
    // Bent along x (the tips rise by 6 mm), then turned by 15° and shifted.
    const Motion truth = [](const Eigen::Vector3d& p) {
        return rotated15AboutDiagonal(Eigen::Vector3d(p.x(), p.y(), p.z() + 0.007 * p.x() * p.x()));
    };
    // The frame changes only how the vertices are stored, not where they lie in the world, so a
    // result that was not taken back into it would miss the surface.
    Mesh moving = moved(fixed, truth, Eigen::Translation3d(-7, 2, 1) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()));
    const MeshSurfaceSearch fixedSurface(TriangleSurface::fromMesh(fixed));

    // Five markers on the surface, carried along in a cloud with a frame of its own.
    const std::vector<int> markerVertices{0, 300, 700, 1000, 1400};
    const Eigen::Affine3d cloudFrame(Eigen::Translation3d(0, 0, -10));
    std::vector<Eigen::Vector3d> markers;
    // The points are stored 10 mm higher in z than they lie in the world, which the cloud's matrix
    // undoes.
    for (int v : markerVertices)
        markers.push_back(cloudFrame.inverse() * truth(fixed.vertex(v)));
    PointCloud cloud(markers);
    cloud.setMatrixToWorld(cloudFrame.matrix());

    // Has to be taken before compute, which overwrites the moving vertices.
    const double before = rmsDistance(moving, fixedSurface);
    VolumeBasedMeshRegistrationAlgorithm registration;
    // Held by pointer and moved along with the mesh, so the cloud must live until compute is done.
    registration.additionalPointCloud = &cloud;
    registration.gridSpacing.setValue(spacing);
    registration.distanceCutoff.setValue(10.0);
    registration.setFixed(fixed);
    registration.setMoving(moving);
    ASSERT_EQ(registration.initialize(), 0);
    registration.compute();
    ASSERT_EQ(registration.status(), Algorithm::Success);

    // Makes sure there was something to correct; otherwise the limit below would prove little.
    EXPECT_GT(before, 3.0);
    // Well below half a voxel: a similarity alone leaves the bend at about 0.85 mm.
    EXPECT_LT(rmsDistance(moving, fixedSurface), spacing / 4);
    ASSERT_EQ(moving.numberOfVertices(), fixed.numberOfVertices());
    EXPECT_EQ(moving.numberOfFaces(), fixed.numberOfFaces());
    // Every 97th face, which is 30 of the 2880.
    for (int f = 0; f < fixed.numberOfFaces(); f += 97)
        EXPECT_EQ(moving.faceVertices(f), fixed.faceVertices(f));
    ASSERT_EQ(cloud.size(), 5);
    for (std::size_t k = 0; k < markerVertices.size(); ++k)
    {
        // Compares with the matching fixed vertex, so sliding along the surface counts too, which
        // the distance to the surface cannot show. The limit is therefore wider: 4 mm against 0.5
        // mm.
        const Eigen::Vector3d place = cloudFrame * cloud.points()[k];
        EXPECT_LT((place - fixed.vertex(markerVertices[k])).norm(), 2 * spacing) << "marker " << k;
    }
}

TEST(VolumeBasedMeshRegistrationAlgorithmTest, EachPreAlignmentReachesTheSurface)
{
    using Mode = VolumeBasedMeshRegistrationAlgorithm::InitializationMode;
    struct Case
    {
        const char* name;
        Mode mode;
        Motion motion;
    };
    // Each motion suits its mode: a shift of about 2.7 mm, well within the 10 mm cutoff, needs no
    // pre-alignment; the uniform scale of 1.1 fits a similarity; and stretching x by 1.15 while
    // shrinking y to 0.9 needs an affine matrix.
    const Case cases[] = {
        {"none, a small shift", Mode::None, [](const Eigen::Vector3d& p) { return Eigen::Vector3d(p + Eigen::Vector3d(2, -1.5, 1)); }},
        {"similarity, scaled and turned", Mode::Similarity,
         [](const Eigen::Vector3d& p) { return rotated15AboutDiagonal(1.1 * p); }},
        {"affine, stretched and turned", Mode::Affine,
         [](const Eigen::Vector3d& p) { return rotated15AboutDiagonal(Eigen::Vector3d(1.15 * p.x(), 0.9 * p.y(), p.z())); }},
    };
    const Mesh fixed = *Testing::asymmetricBlob(20, 32);
    const MeshSurfaceSearch fixedSurface(TriangleSurface::fromMesh(fixed));
    for (const Case& test : cases)
    {
        // A new moving mesh for each case, since compute changes it in place.
        Mesh moving = moved(fixed, test.motion, Eigen::Affine3d::Identity());
        VolumeBasedMeshRegistrationAlgorithm registration;
        registration.initializationMode.setValue(test.mode);
        registration.gridSpacing.setValue(2.5);
        registration.distanceCutoff.setValue(10.0);
        registration.setFixed(fixed);
        registration.setMoving(moving);
        // Called without initialize, unlike in the first test; compute has to manage on its own.
        registration.compute();
        ASSERT_EQ(registration.status(), Algorithm::Success) << test.name;
        EXPECT_LT(rmsDistance(moving, fixedSurface), 2.5 / 4) << test.name;
    }
}

TEST(VolumeBasedMeshRegistrationAlgorithmTest, SymmetricPullsFillABumpOfTheFixedSurface)
{
    // A sphere with a bump of 7 mm onto a plain sphere: moving vertices beside the bump find
    // their closest points on its flanks; the pull of the fixed vertices on its top raises the
    // moving surface into it.
    Mesh fixed = *Testing::icosphere(20.0, 3);
    // Already of unit length (0.1296 + 0.2304 + 0.64 = 1), so it compares directly with the
    // normalized vertices.
    const Eigen::Vector3d top(0.36, 0.48, 0.8);
    for (int i = 0; i < fixed.numberOfVertices(); ++i)
    {
        const Eigen::Vector3d p = fixed.vertex(i);
        // At the top the factor is 1.35, taking 20 mm to 27 mm. The rise falls to 1/e where the
        // squared chord is 0.08, about 5.7 mm away on the sphere.
        fixed.setVertex(i, p * (1.0 + 0.35 * std::exp(-(p.normalized() - top).squaredNorm() / 0.08)));
    }
    const MeshSurfaceSearch fixedSurface(TriangleSurface::fromMesh(fixed));
    std::map<bool, double> farthestFixedVertex;
    for (bool symmetric : {false, true})
    {
        // Both runs start from the same undeformed sphere, so the flag is the only difference
        // between them.
        Mesh moving = *Testing::icosphere(20.0, 3);
        VolumeBasedMeshRegistrationAlgorithm registration;
        registration.initializationMode.setValue(VolumeBasedMeshRegistrationAlgorithm::InitializationMode::None);
        registration.symmetric.setValue(symmetric);
        registration.gridSpacing.setValue(1.5);
        // More than the 7 mm height of the bump, so that its top is within reach.
        registration.distanceCutoff.setValue(12.0);
        registration.setFixed(fixed);
        registration.setMoving(moving);
        registration.compute();
        ASSERT_EQ(registration.status(), Algorithm::Success);
        const MeshSurfaceSearch movingSurface(TriangleSurface::fromMesh(moving));
        double farthest = 0.0;
        // Measured from the fixed vertices to the moving surface, the opposite way to rmsDistance:
        // an unfilled bump leaves its top far from the moving mesh, while the moving vertices may
        // all lie on the fixed surface.
        for (int i = 0; i < fixed.numberOfVertices(); ++i)
            farthest = std::max(farthest, movingSurface.closest(fixed.vertex(i)).distance);
        farthestFixedVertex[symmetric] = farthest;
    }
    // Within a voxel of every fixed vertex, and clearly closer than without the pulls.
    EXPECT_LT(farthestFixedVertex[true], 1.5);
    // If the run without pulls leaves 2 mm, the one with them must stay under 1.4 mm.
    EXPECT_LT(farthestFixedVertex[true], 0.7 * farthestFixedVertex[false]);
}

TEST(VolumeBasedMeshRegistrationAlgorithmTest, InitializationModeOffersItsValues)
{
    VolumeBasedMeshRegistrationAlgorithm registration;
    EXPECT_EQ(registration.initializationMode.attributes().at("values"), "None,Similarity,Affine");
    EXPECT_EQ(registration.initializationMode.type(), PropertiesDetail::Enumeration);
    // On by default, so the tests that do not set it run with the symmetric pulls.
    EXPECT_TRUE(registration.symmetric.value());
}

TEST(VolumeBasedMeshRegistrationAlgorithmTest, BadInputFailsAndChangesNothing)
{
    const Mesh sphere = *Testing::icosphere(20.0, 2);
    // One vertex but no face still counts as an empty mesh.
    Mesh noFaces;
    noFaces.addVertex({0, 0, 0});
    Mesh broken(sphere);
    broken.setVertex(5, {0, std::nan(""), 0});
    // A matrix that flattens its object: moved points could not be taken back into its frame.
    const Eigen::Matrix4d flattening = Eigen::Vector4d(1, 1, 0, 1).asDiagonal();
    Mesh flat(sphere);
    flat.setMatrixToWorld(flattening);
    PointCloud flatCloud({Eigen::Vector3d(1, 2, 3)});
    flatCloud.setMatrixToWorld(flattening);
    // A null mesh means its setter is not called. `message` is compared word for word with the
    // first error logged.
    struct Case
    {
        const char* name;
        const Mesh* fixed;
        const Mesh* moving;
        double spacing;
        double cutoff;
        std::optional<std::uint64_t> memoryLimit;
        const char* message;
        PointCloud* cloud = nullptr;
    };
    // Each row departs from a valid setup in one respect, so its message can only come from that
    // check. In the memory row, 62 mm at 0.5 mm gives 124 steps and so 125 voxels per axis; 125³ ·
    // 28 is 54,687,500 bytes, or 52.2 MB of 1024² bytes, reported rounded up as 53.
    const Case cases[] = {
        {"no fixed mesh", nullptr, &sphere, 2.0, 10.0, std::nullopt, "There is no fixed mesh"},
        {"no moving mesh", &sphere, nullptr, 2.0, 10.0, std::nullopt, "There is no moving mesh"},
        {"empty fixed mesh", &noFaces, &sphere, 2.0, 10.0, std::nullopt, "The fixed mesh is empty"},
        {"empty moving mesh", &sphere, &noFaces, 2.0, 10.0, std::nullopt, "The moving mesh is empty"},
        {"not finite", &sphere, &broken, 2.0, 10.0, std::nullopt, "The moving mesh has vertices that are not finite numbers"},
        {"flattened moving mesh", &sphere, &flat, 2.0, 10.0, std::nullopt,
         "The moving mesh's matrix to world cannot be inverted"},
        {"flattened point cloud", &sphere, &sphere, 2.0, 10.0, std::nullopt,
         "The additional point cloud's matrix to world cannot be inverted", &flatCloud},
        {"zero spacing", &sphere, &sphere, 0.0, 10.0, std::nullopt, "The grid spacing must be a positive number of millimetres"},
        {"negative cutoff", &sphere, &sphere, 2.0, -1.0, std::nullopt,
         "The distance cutoff must be a positive number of millimetres"},
        // 40 mm of sphere and twice 11 mm of margin at 0.5 mm: 125³ voxels of 28 bytes.
        {"over the memory limit", &sphere, &sphere, 0.5, 10.0, 50,
         "The registration grid of 125×125×125 voxels needs 53 MB, more than the limit of 50 MB"},
    };
    for (const Case& test : cases)
    {
        // The registration gets a copy, so that test.moving keeps the original positions for the
        // comparison at the end.
        std::optional<Mesh> moving;
        if (test.moving)
            moving.emplace(*test.moving);
        VolumeBasedMeshRegistrationAlgorithm registration;
        registration.additionalPointCloud = test.cloud;
        registration.gridSpacing.setValue(test.spacing);
        registration.distanceCutoff.setValue(test.cutoff);
        registration.memoryLimitMB.setValue(test.memoryLimit);
        registration.initializationMode.setValue(VolumeBasedMeshRegistrationAlgorithm::InitializationMode::None);
        if (test.fixed)
            registration.setFixed(*test.fixed);
        if (moving)
            registration.setMoving(*moving);
        // Opened before initialize so that it catches the errors of both calls.
        ScopedLogCapture log;
        EXPECT_EQ(registration.initialize(), 1) << test.name;
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Error) << test.name;
        // One error from initialize and one from compute, which repeats the check rather than
        // going on after the failure.
        ASSERT_EQ(log.messages(Log::Error).size(), 2u) << test.name;
        EXPECT_EQ(log.messages(Log::Error)[0].text, test.message) << test.name;
        if (moving)
        {
            for (int i = 0; i < moving->numberOfVertices(); ++i)
            {
                const Eigen::Array3d now = moving->vertex(i).array();
                const Eigen::Array3d was = test.moving->vertex(i).array();
                // NaN is not equal to itself, so the broken mesh's vertex would fail a plain
                // comparison; a coordinate that is NaN on both sides counts as unchanged.
                ASSERT_TRUE((now == was || (now.isNaN() && was.isNaN())).all()) << test.name;
            }
        }
        if (test.cloud)
        {
            // The cloud is handed over itself, not as a copy, so it is compared with the
            // coordinates it was made from.
            EXPECT_EQ(test.cloud->points()[0], Eigen::Vector3d(1, 2, 3)) << test.name;
        }
    }
}
