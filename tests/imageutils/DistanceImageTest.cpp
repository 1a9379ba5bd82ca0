// Signed distance images of a structure: its meshes merged by least magnitude (for disjoint
// closed meshes the union's distance), or else its segmentation's distance transform resampled
// onto the grid; null and the error line when a mesh fails. The mesh path runs on the GPU
// evaluator in the suite's first run and on the CPU loop in its second (RIVIZED_GL=0).
#include "imageutils/DistanceImage.h"

#include "imageutils/BoundingGrid.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;
using RivizedPlugin::ContentType;

namespace
{
// Moves the vertices themselves, so vertex(i) already gives positions about `centre`, and the
// faces stay as they were, which keeps the surface closed.
std::unique_ptr<Mesh> sphere(double radius, const Eigen::Vector3d& centre)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(radius, 3);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

// How far an icosphere's faces lie inside its sphere at most.
double chordError(double radius)
{
    // Must be built with the same second argument as in sphere(): the tolerances below hold only
    // if these are the facets the tested meshes have.
    const std::unique_ptr<Mesh> mesh = Testing::icosphere(radius, 3);
    double deepest = 0.0;
    for (int f = 0; f < mesh->numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh->faceVertices(f);
        const Eigen::Vector3d a = mesh->vertex(int(face[0])), b = mesh->vertex(int(face[1])),
                              c = mesh->vertex(int(face[2]));
        // The unit normal dotted with a corner gives the distance of the face's plane from the
        // origin, and abs makes that independent of the winding. A plane 19.95 from the centre of
        // a sphere of radius 20 lies 0.05 deep.
        deepest = std::max(deepest, radius - std::abs((b - a).cross(c - a).normalized().dot(a)));
    }
    return deepest;
}

// The largest difference between the image and `expected` at the voxel centres (world mm)
// that count (all when no predicate is given).
double largestError(const SharedImage& image, const std::function<double(const Eigen::Vector3d&)>& expected,
                    const std::function<bool(const Eigen::Vector3d&)>& counts = {})
{
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    // The cast to a reference throws when the pixels are not float, so a wrong pixel type cannot
    // be read as distances.
    const float* values = dynamic_cast<const TypedImage<float>&>(*image.mem()).pointer();
    double largest = 0.0;
    // Runs along with the loops, x fastest, and advances once per voxel, so it fits a
    // single-channel image only.
    std::size_t i = 0;
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x, ++i)
            {
                const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                if (!counts || counts(p))
                    largest = std::max(largest, std::abs(double(values[i]) - expected(p)));
            }
    return largest;
}

// A ball label map of radius r about the origin at the given spacing.
std::unique_ptr<SharedImageSet> ballLabels(double radius, const Eigen::Vector3d& spacing, const Eigen::Vector3i& dims)
{
    ImageDescriptor d(PixelType::UnsignedByte, dims, 1);
    d.setSpacing(spacing, true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    const Eigen::Matrix4d toWorld = image->descriptorWorld().pixelToWorldMatrix();
    // Membership is decided at each voxel's centre in world, through the image's own matrix, so
    // unequal spacings still give a round ball.
    unsigned char* labels = dynamic_cast<TypedImage<unsigned char>&>(*image->mem()).pointer();
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, ++i)
                labels[i] = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>().norm() <= radius ? 1 : 0;
    // The labels were written through a raw pointer, so the image has to be told that its memory
    // copy changed.
    image->setDirtyMem();
    auto set = std::make_unique<SharedImageSet>();
    set->add(image);
    return set;
}
}    // namespace

TEST(DistanceImageTest, ASpheresDistanceIsTheAnalyticOneWithinTheChordError)
{
    GenericAnatomicalStructure structure;
    const Eigen::Vector3d centre(4, -3, 7);
    structure.meshes().set("sphere", sphere(20.0, centre));
    const auto grid = boundingImageDescriptorWorld(structure, 2.5, 6.0, std::nullopt, {ContentType::Meshes});
    ASSERT_TRUE(grid);
    const std::unique_ptr<SharedImage> distance = distanceImage(structure, *grid);
    ASSERT_TRUE(distance);
    // The geometry has to be the requested grid's, with one float channel; largestError relies on
    // both.
    EXPECT_EQ(distance->descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(distance->descriptor().channels, 1);
    EXPECT_EQ(distance->descriptor().dimensions(), grid->dimensions());
    EXPECT_EQ(distance->descriptor().spacing, grid->spacing);
    EXPECT_TRUE(distance->matrixToWorld().isApprox(grid->matrixToWorld, 1e-12));
    // The mesh's corners lie on the sphere and its faces inside, so its distance differs from the
    // analytic one by the chord error at most; 1e-4 is left for rounding.
    const double tolerance = chordError(20.0) + 1e-4;
    // Guards the check itself: a coarse mesh would raise the tolerance until wrong distances
    // passed.
    EXPECT_LT(tolerance, 0.1);
    // Fixes the sign as well: −20 is expected at the centre, +6 at 26 mm from it.
    EXPECT_LE(largestError(*distance, [&](const Eigen::Vector3d& p) { return (p - centre).norm() - 20.0; }),
              tolerance);
}

TEST(DistanceImageTest, TwoDisjointSpheresGiveTheirUnionsDistanceEverywhere)
{
    GenericAnatomicalStructure structure;
    // The centres are 27.07 mm apart and the radii add up to 21, so a gap of about 6 mm remains.
    // From inside one sphere its own surface is nearer than the other's, so least magnitude keeps
    // the right sign: at `a` it picks −12 over 18.07.
    const Eigen::Vector3d a(-14, 0, 0), b(13, 2, 0);
    // Set in the reverse of key order; the expected minimum is the same whichever mesh comes
    // first.
    structure.meshes().set("b", sphere(9.0, b));
    structure.meshes().set("a", sphere(12.0, a));
    // A segmentation does not count beside meshes.
    structure.images().set(Keys::Segmentation::key, ballLabels(5.0, Eigen::Vector3d::Ones(), {12, 12, 12}));
    const auto grid = boundingImageDescriptorWorld(structure, 2.0, 5.0, std::nullopt, {ContentType::Meshes});
    ASSERT_TRUE(grid);
    const std::unique_ptr<SharedImage> distance = distanceImage(structure, *grid);
    ASSERT_TRUE(distance);
    const auto unionDistance = [&](const Eigen::Vector3d& p) {
        return std::min((p - a).norm() - 12.0, (p - b).norm() - 9.0);
    };
    // The chord error grows with the radius, so the larger sphere's bounds the smaller one's too.
    EXPECT_LE(largestError(*distance, unionDistance), chordError(12.0) + 1e-4);
}

TEST(DistanceImageTest, AFailingLaterMeshGivesNullAndOneErrorWithItsKey)
{
    GenericAnatomicalStructure structure;
    structure.meshes().set("a", sphere(5.0, Eigen::Vector3d::Zero()));
    // One vertex and no face, so there is no surface to measure from. Mesh "a" is sound, so the
    // result must be null although one of the meshes could be measured.
    auto flat = std::make_unique<Mesh>();
    flat->addVertex(Eigen::Vector3d(1, 2, 3));
    structure.meshes().set("b", std::move(flat));
    const auto grid = boundingImageDescriptorWorld(structure, 1.0, 2.0, std::nullopt, {ContentType::Meshes});
    ASSERT_TRUE(grid);
    ScopedLogCapture log;
    EXPECT_FALSE(distanceImage(structure, *grid));
    // Only messages without a category are counted, so categorised ones logged during the
    // computation do not upset the expected count of one.
    std::vector<Log::Message> ours;
    for (const Log::Message& m : log.messages())
        if (m.category.empty())
            ours.push_back(m);
    // An assertion, since ours[0] must not be read when nothing was logged.
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].level, Log::Error);
    EXPECT_EQ(ours[0].text, "Failed to compute distance volume for mesh with key:b");
}

TEST(DistanceImageTest, ABallLabelMapGivesTheAnalyticDistanceNearItsSurfaceWithinHalfTheLargestSpacing)
{
    GenericAnatomicalStructure structure;
    const double radius = 12.0;
    const Eigen::Vector3d spacing(1, 1, 2);
    // The image spans 40 mm along each axis (40 × 1, 40 × 1, 20 × 2) and the ball 24, which leaves
    // 8 mm of background on either side.
    structure.images().set(Keys::Segmentation::key, ballLabels(radius, spacing, {40, 40, 20}));
    const auto grid = boundingImageDescriptorWorld(structure, 1.5, 0.0, std::nullopt, {ContentType::Images});
    ASSERT_TRUE(grid);
    const std::unique_ptr<SharedImage> distance = distanceImage(structure, *grid);
    ASSERT_TRUE(distance);
    EXPECT_EQ(distance->descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(distance->descriptor().dimensions(), grid->dimensions());
    // Near the surface, where masks and weights read it, within half the largest spacing; far
    // off, where the nearest boundary voxels stand in for the sphere less well, within the
    // largest spacing.
    const auto ball = [&](const Eigen::Vector3d& p) { return p.norm() - radius; };
    // With a largest spacing of 2 mm the bound is 1 mm for voxels up to 8 mm from the surface,
    // inside or outside.
    EXPECT_LE(largestError(*distance, ball, [&](const Eigen::Vector3d& p) { return std::abs(ball(p)) <= 8.0; }),
              0.5 * spacing.maxCoeff());
    // Without a predicate the whole grid counts, the ball's centre and the corners included, under
    // the looser bound of 2 mm.
    EXPECT_LE(largestError(*distance, ball), spacing.maxCoeff());
}

TEST(DistanceImageTest, NeitherMeshesNorSegmentationOrNoVoxelsGiveNullSilently)
{
    GenericAnatomicalStructure structure;
    // The structure is not empty, but neither a keypoint nor an image under another key than the
    // segmentation's is a source of distances.
    structure.keypoints()["a"] = Eigen::Vector3d(1, 2, 3);
    structure.images().set("other", ballLabels(3.0, Eigen::Vector3d::Ones(), {8, 8, 8}));
    const ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, Eigen::Vector3i(4, 4, 4)),
                                    Eigen::Matrix4d::Identity());
    ScopedLogCapture log;
    EXPECT_FALSE(distanceImage(structure, grid));

    // Now there is a mesh to measure, so the second null can only be due to the grid.
    structure.meshes().set("m", sphere(5.0, Eigen::Vector3d::Zero()));
    // One zero dimension is enough to leave no voxels: 4 × 0 × 4.
    const ImageDescriptorWorld empty(ImageDescriptor(PixelType::Float, Eigen::Vector3i(4, 0, 4)),
                                     Eigen::Matrix4d::Identity());
    EXPECT_FALSE(distanceImage(structure, empty));
    // The capture spans both calls and messages of all levels count, so even a warning would fail
    // here.
    EXPECT_TRUE(log.messages().empty());
}
