/*
 * Checks signed distance volumes computed from triangle meshes against the exact distance to the
 * sphere or torus that each mesh approximates. A run yields one image set, sampled either on a
 * grid the algorithm lays around the mesh at a given resolution or on the grid of a reference
 * image. Helpers then walk all voxels of the image in world coordinates, either to find the
 * largest deviation or to collect the values in a region. Since the flat faces deviate from the
 * curved surface, the allowed deviation is derived from the measured tessellation error of the
 * same mesh.
 */
#include "platform/algorithms/DistanceVolumeAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>

using namespace Revududu;

namespace
{
// Runs the algorithm and returns the first image set of its output, or null if there is none,
// which is how the tests recognise a refused input.
std::unique_ptr<SharedImageSet> run(DistanceVolumeAlgorithm& algorithm)
{
    algorithm.compute();
    OwningDataList output = algorithm.takeOutput();
    auto sets = output.extractAll<SharedImageSet>();
    return sets.empty() ? nullptr : std::move(sets.front());
}

// Every voxel of the image against an exact signed distance of the world position; returns the
// largest difference.
double largestDeviation(const SharedImage& image, const std::function<double(const Eigen::Vector3d&)>& exact)
{
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const Eigen::Matrix4d pixelToWorld = grid.pixelToWorldMatrix();
    // The cast is unchecked, so the image passed in must hold floats.
    const float* values = static_cast<const TypedImage<float>*>(image.mem())->pointer();
    double largest = 0.0;
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                // Widening z first makes the whole index calculation run in std::size_t instead of
                // int.
                const float value = values[(std::size_t(z) * grid.height + y) * grid.width + x];
                largest = std::max(largest, std::abs(value - exact(p)));
            }
    return largest;
}

// The voxels of the image whose world centres pass the test, with their values.
std::vector<float> valuesWhere(const SharedImage& image, const std::function<bool(const Eigen::Vector3d&)>& test)
{
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const Eigen::Matrix4d pixelToWorld = grid.pixelToWorldMatrix();
    const float* values = static_cast<const TypedImage<float>*>(image.mem())->pointer();
    // The result stays empty if no voxel passes, so callers must check its size before taking a
    // minimum or maximum.
    std::vector<float> found;
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x)
                if (test((pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>()))
                    found.push_back(values[(std::size_t(z) * grid.height + y) * grid.width + x]);
    return found;
}
}    // namespace

TEST(DistanceVolumeAlgorithmTest, IcosphereMatchesTheSphereWithinTheChordError)
{
    const double radius = 20.0;
    const Eigen::Vector3d centre(4, -3, 7);
    Mesh sphere = *Testing::icosphere(radius, 3);
    sphere.setMatrixToWorld(Eigen::Affine3d(Eigen::Translation3d(centre)).matrix());
    auto exact = [&](const Eigen::Vector3d& p) { return (p - centre).norm() - radius; };
    // Measured on a fresh sphere without a pose, because the formula here describes a sphere
    // around the origin.
    const double chord = Testing::tessellationError(*Testing::icosphere(radius, 3),
                                                       [&](const Eigen::Vector3d& p) { return p.norm() - radius; });
    // The limits below scale with this error, so it must first prove to be a real deviation and
    // not zero.
    ASSERT_GT(chord, 0.05);

    DistanceVolumeAlgorithm ownGrid(&sphere);
    // Also expected as the spacing on all three axes. With the margin, the 40 mm sphere needs at
    // least 40 + 15 = 55 mm, or 22 voxels across.
    ownGrid.resolution.setValue(2.5);
    std::unique_ptr<SharedImageSet> volume = run(ownGrid);
    ASSERT_EQ(ownGrid.status(), Algorithm::Success);
    ASSERT_TRUE(volume && volume->size() == 1);
    const SharedImage& image = *volume->get(0);
    EXPECT_EQ(image.descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(image.descriptor().spacing, Eigen::Vector3d::Constant(2.5));
    // The own grid covers the sphere with a margin of three voxels on every side.
    EXPECT_GE(image.descriptor().width * 2.5, 2 * radius + 6 * 2.5);
    // A surface that stays within the chord error of the sphere changes the distance at a point by
    // no more than that error; the 5 % and the 1e-4 leave room for sampling and float rounding.
    EXPECT_LE(largestDeviation(image, exact), 1.05 * chord + 1e-4);

    // On a rotated, anisotropic reference grid that cuts the sphere off at one side.
    ImageDescriptor descriptor(PixelType::UnsignedByte, {19, 15, 13}, 1);
    // The grid spans 38 x 37.5 x 39 mm, less than the sphere's diameter of 40 mm, and its centre
    // is shifted from the sphere's.
    descriptor.setSpacing({2.0, 2.5, 3.0}, true);
    const Eigen::Affine3d pose = Eigen::Translation3d(10, -5, 9) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(2, -1, 1).normalized());
    SharedImageSet reference;
    reference.add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, pose.matrix())));
    // The resolution switch is left at its default here, and the checks below expect the reference
    // grid to be used.
    DistanceVolumeAlgorithm onReference(&sphere, &reference);
    std::unique_ptr<SharedImageSet> sampled = run(onReference);
    ASSERT_TRUE(sampled);
    const ImageDescriptorWorld grid = sampled->get(0)->descriptorWorld();
    // Only the geometry is taken from the reference: its pixel type is UnsignedByte, while the
    // values of the result are read as floats.
    EXPECT_EQ(grid.dimensions(), descriptor.dimensions());
    EXPECT_EQ(grid.spacing, descriptor.spacing);
    EXPECT_TRUE(grid.matrixToWorld.isApprox(pose.matrix()));
    EXPECT_LE(largestDeviation(*sampled->get(0), exact), 1.05 * chord + 1e-4);

    // Switched to the own grid, the reference is ignored.
    onReference.useResolution.setValue(true);
    // 4.0 matches none of the reference's spacings, so the check below cannot pass on the
    // reference grid.
    onReference.resolution.setValue(4.0);
    std::unique_ptr<SharedImageSet> own = run(onReference);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->get(0)->descriptor().spacing, Eigen::Vector3d::Constant(4.0));
}

TEST(DistanceVolumeAlgorithmTest, OneAlgorithmServesSeveralMeshesOnItsReference)
{
    ImageDescriptor descriptor(PixelType::Float, {16, 14, 12}, 1);
    descriptor.setSpacing({2.0, 2.0, 2.5}, true);
    SharedImageSet reference;
    reference.add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity())));
    // Built without a mesh; each pass of the loop has to set one before it runs.
    DistanceVolumeAlgorithm algorithm(nullptr, &reference);
    algorithm.useResolution.setValue(false);

    struct Sphere
    {
        double radius;
        Eigen::Vector3d centre;
    };
    // The spheres differ in radius and centre, so anything left over from the first run would
    // break the limit in the second.
    for (const Sphere& sphere : {Sphere{10.0, {0, 0, 0}}, Sphere{6.0, {5, 3, -2}}})
    {
        Mesh mesh = *Testing::icosphere(sphere.radius, 2);
        mesh.setMatrixToWorld(Eigen::Affine3d(Eigen::Translation3d(sphere.centre)).matrix());
        const double chord = Testing::tessellationError(*Testing::icosphere(sphere.radius, 2),
                                                           [&](const Eigen::Vector3d& p) { return p.norm() - sphere.radius; });
        // The mesh lives for one pass only, so the pointer has to be replaced before the next run.
        algorithm.setMesh(&mesh);
        std::unique_ptr<SharedImageSet> volume = run(algorithm);
        ASSERT_EQ(algorithm.status(), Algorithm::Success);
        ASSERT_TRUE(volume && volume->size() == 1);
        EXPECT_EQ(volume->get(0)->descriptor().dimensions(), descriptor.dimensions());
        EXPECT_LE(largestDeviation(*volume->get(0), [&](const Eigen::Vector3d& p) { return (p - sphere.centre).norm() - sphere.radius; }),
                  1.05 * chord + 1e-4)
            << sphere.radius;
    }
}

TEST(DistanceVolumeAlgorithmTest, TorusHoleIsOutside)
{
    const double major = 20.0, minor = 6.0;
    Mesh torus = *Testing::torus(major, minor, 40, 20);
    const Eigen::Affine3d pose = Eigen::Translation3d(-3, 2, 5) * Eigen::AngleAxisd(0.9, Eigen::Vector3d(1, 1, 0).normalized());
    torus.setMatrixToWorld(pose.matrix());
    // Distance to the centre circle of the tube, less the tube's radius. The origin gives 20 - 6 =
    // 14, outside; (20, 0, 0) gives 0 - 6 = -6, inside.
    auto exactLocal = [&](const Eigen::Vector3d& p) { return std::hypot(std::hypot(p.x(), p.y()) - major, p.z()) - minor; };
    // The pose is only a rotation and a shift, so distances taken in the local frame also hold in
    // world space.
    auto exact = [&](const Eigen::Vector3d& world) { return exactLocal(pose.inverse() * world); };
    const double tessellation = Testing::tessellationError(*Testing::torus(major, minor, 40, 20), exactLocal);

    DistanceVolumeAlgorithm algorithm(&torus);
    algorithm.resolution.setValue(2.0);
    std::unique_ptr<SharedImageSet> volume = run(algorithm);
    ASSERT_TRUE(volume);
    const SharedImage& image = *volume->get(0);
    EXPECT_LE(largestDeviation(image, exact), 1.1 * tessellation + 1e-4);

    // The hole is outside, the tube inside.
    auto local = [&](const Eigen::Vector3d& world) { return Eigen::Vector3d(pose.inverse() * world); };
    const std::vector<float> hole = valuesWhere(image, [&](const Eigen::Vector3d& world) {
        const Eigen::Vector3d p = local(world);
        // Closer than 13 mm to the axis, a point is more than 7 mm from the centre circle and so
        // more than 1 mm outside the tube. The 0.9 below leaves 0.1 mm for the flat faces.
        return std::hypot(p.x(), p.y()) < major - minor - 1.0 && std::abs(p.z()) < minor;
    });
    const std::vector<float> tube = valuesWhere(image, [&](const Eigen::Vector3d& world) { return exactLocal(local(world)) < -1.0; });
    // Besides showing that both regions are really sampled, these stop the test before min_element
    // or max_element would be dereferenced on an empty vector.
    ASSERT_GT(hole.size(), 50u);
    ASSERT_GT(tube.size(), 50u);
    EXPECT_GT(*std::min_element(hole.begin(), hole.end()), 0.9f);
    EXPECT_LT(*std::max_element(tube.begin(), tube.end()), -0.9f);
}

TEST(DistanceVolumeAlgorithmTest, BadInputIsReportedWithoutOutput)
{
    Mesh noFaces;
    // One vertex makes the mesh non-empty, so that the missing faces are what is reported.
    noFaces.addVertex({0, 0, 0});
    Mesh sphere = *Testing::icosphere(5.0, 1);
    // A copy, so that `sphere` stays valid for the cases that test the resolution and the
    // reference.
    Mesh broken = sphere;
    broken.setVertex(3, {std::nan(""), 0, 0});
    SharedImageSet emptyReference;

    struct Case
    {
        const char* name;
        const Mesh* mesh;
        const SharedImageSet* reference;
        double resolution;
        const char* message;
    };
    // Each row has a single fault, so the expected message is unambiguous. The tiny resolution
    // would cut the 10 mm sphere into about a million voxels per axis.
    const Case cases[] = {
        {"no mesh", nullptr, nullptr, 1.0, "There is no mesh to compute the distance of"},
        {"no faces", &noFaces, nullptr, 1.0, "The mesh has no faces"},
        {"not finite", &broken, nullptr, 1.0, "The mesh has vertices that are not finite numbers"},
        {"zero resolution", &sphere, nullptr, 0.0, "The resolution must be a positive number of millimetres"},
        {"tiny resolution", &sphere, nullptr, 1e-5, "The grid at this resolution would be too large"},
        {"empty reference", &sphere, &emptyReference, 1.0, "The reference image set holds no image to sample on"},
    };
    for (const Case& test : cases)
    {
        ScopedLogCapture log;
        DistanceVolumeAlgorithm algorithm(test.mesh, test.reference);
        algorithm.resolution.setValue(test.resolution);
        EXPECT_EQ(run(algorithm), nullptr) << test.name;
        EXPECT_EQ(algorithm.status(), Algorithm::Error) << test.name;
        // Has to be an ASSERT, since the next line reads the first message.
        ASSERT_EQ(log.messages(Log::Error).size(), 1u) << test.name;
        EXPECT_EQ(log.messages(Log::Error)[0].text, test.message);
    }
}
