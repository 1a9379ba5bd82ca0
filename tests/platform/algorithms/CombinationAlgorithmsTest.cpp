/*
 * Checks the joining of meshes, point clouds and volumes on inputs small enough that the joined
 * result can be worked out by hand. Mesh and point cloud inputs go through `combined`, which
 * computes, checks the status and hands over the first output. The volume tests drive their
 * algorithm directly, which leaves room to set the mode before `compute`. Inputs are passed as raw
 * pointers while the test keeps ownership, so they have to outlive the computation. Joined meshes
 * and clouds are expected to carry an identity matrix, with the input poses worked into their
 * coordinates.
 */
#include "platform/algorithms/CombineMeshesAlgorithm.h"
#include "platform/algorithms/CombinePointCloudsAlgorithm.h"
#include "platform/algorithms/GlVolumeCompounding.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <functional>
#include <memory>

using namespace Revududu;

namespace
{
// The offset goes into the last column, so `translation({10, 0, 0})` takes (1, 0, 0) to (11, 0,
// 0).
Eigen::Matrix4d translation(const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRightCorner<3, 1>() = t;
    return m;
}

/// What a test triangle carries of its tag.
struct TriangleMarks
{
    bool labelled;
    bool coloured;
};

/// One triangle at `x`, labelled and coloured by `tag` when asked.
std::unique_ptr<Mesh> triangle(double x, std::uint32_t tag, TriangleMarks marks)
{
    auto mesh = std::make_unique<Mesh>("triangle" + std::to_string(tag));
    // The corner order matters to the tests: vertex 1 is the one at `x + 1`, and vertex 2 the one
    // at y = 1.
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(x, 0, 0), Eigen::Vector3d(x + 1, 0, 0), Eigen::Vector3d(x, 1, 0)})
    {
        const int added = mesh->addVertex(p);
        // The tag becomes the red component, so a vertex still shows which triangle it came from
        // after joining.
        if (marks.coloured)
            mesh->setVertexColor(added, Eigen::Vector4f(float(tag), 0, 0, 1));
    }
    mesh->addFace({0, 1, 2});
    if (marks.labelled)
        mesh->setFaceLabel(0, tag);
    return mesh;
}

// `Object` is deduced from the vector, so callers name the algorithm alone but must pass a typed
// vector even when it is empty. The status check is an EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value. The result is null when there is no output.
template <class Combination, class Object>
std::unique_ptr<Object> combined(const std::vector<Object*>& inputs, int expectedStatus = Algorithm::Success)
{
    Combination combination(inputs);
    combination.compute();
    EXPECT_EQ(combination.status(), expectedStatus);
    auto outputs = combination.takeOutput().template extractAll<Object>();
    return outputs.empty() ? nullptr : std::move(outputs.front());
}

/// A float image of unit spacing, its first voxel centred at `origin` (world mm), each voxel
/// holding `value` of its world position.
std::unique_ptr<SharedImageSet> volume(const Eigen::Vector3d& origin, const Eigen::Vector3i& dims,
                                       const std::function<float(const Eigen::Vector3d&)>& value, int channels = 1)
{
    ImageDescriptorWorld descriptor(ImageDescriptor(PixelType::Float, dims, channels), Eigen::Matrix4d::Identity());
    // The matrix places the centre of the image, not its first voxel, hence the shift by half of
    // `dims - 1`. With 4×3×3 voxels and origin (4.5, 0, 0) the centre is (6, 1, 1), which puts
    // voxel 0 back at x = 4.5.
    descriptor.matrixToWorld.topRightCorner<3, 1>() = origin + 0.5 * (dims.cast<double>() - Eigen::Vector3d::Ones());
    auto image = std::make_shared<SharedImage>(descriptor);
    auto* typed = dynamic_cast<TypedImage<float>*>(image->mem());
    std::size_t i = 0;
    // `i` follows the storage order: channels vary fastest, then x, y and z. All channels of a
    // voxel get the same value.
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                for (int c = 0; c < channels; ++c)
                    typed->pointer()[i++] = value(origin + Eigen::Vector3d(x, y, z));
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::move(image));
    return set;
}
}    // namespace

TEST(CombineMeshesAlgorithm, ConcatenatesInWorldCoordinatesAndReindexesTheFaces)
{
    auto first = triangle(0, 1, {.labelled = true, .coloured = true});
    auto second = triangle(0, 2, {.labelled = true, .coloured = true});
    // Both triangles have the same local coordinates, so the matrix alone separates them: vertex 4
    // is local (1, 0, 0) moved by 10 to x = 11.
    second->setMatrixToWorld(translation({10, 0, 0}));
    auto joined = combined<CombineMeshesAlgorithm>(std::vector<Mesh*>{first.get(), second.get()});
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->matrixToWorld().isIdentity());
    ASSERT_EQ(joined->numberOfVertices(), 6);
    ASSERT_EQ(joined->numberOfFaces(), 2);
    EXPECT_EQ(joined->vertex(4), Eigen::Vector3d(11, 0, 0));
    // The first mesh brings three vertices, so the corners 0 and 2 of the second face become 3 and
    // 5.
    EXPECT_EQ(joined->faceVertices(1)[0], 3u);
    EXPECT_EQ(joined->faceVertices(1)[2], 5u);
    EXPECT_EQ(joined->faceLabel(1), 2u);
    EXPECT_EQ(joined->vertexColor(5), Eigen::Vector4f(2, 0, 0, 1));

    // Labels and colours only when every input has them.
    auto plain = triangle(5, 3, {.labelled = false, .coloured = false});
    auto mixed = combined<CombineMeshesAlgorithm>(std::vector<Mesh*>{first.get(), plain.get()});
    EXPECT_FALSE(mixed->hasFaceLabels());
    EXPECT_FALSE(mixed->hasVertexColors());
}

TEST(CombineMeshesAlgorithm, OneInputGivesAWorldCopyAndNoneAnError)
{
    auto mesh = triangle(0, 1, {.labelled = true, .coloured = false});
    mesh->setMatrixToWorld(translation({0, 0, 7}));
    auto copy = combined<CombineMeshesAlgorithm>(std::vector<Mesh*>{mesh.get()});
    EXPECT_NE(copy.get(), mesh.get());
    EXPECT_TRUE(copy->matrixToWorld().isIdentity());
    EXPECT_EQ(copy->vertex(2), Eigen::Vector3d(0, 1, 7));
    // The input must keep its local coordinates; the offset of 7 may show up in the copy alone.
    EXPECT_EQ(mesh->vertex(2), Eigen::Vector3d(0, 1, 0));
    EXPECT_EQ(combined<CombineMeshesAlgorithm>(std::vector<Mesh*>{}, Algorithm::Error), nullptr);
}

TEST(CombinePointCloudsAlgorithm, ConcatenatesInWorldCoordinates)
{
    PointCloud a({{1, 0, 0}, {2, 0, 0}}), b({{0, 0, 1}});
    // The cloud's point (0, 0, 1) is expected at (0, 5, 1), after the two points of `a`.
    b.setMatrixToWorld(translation({0, 5, 0}));
    auto joined = combined<CombinePointCloudsAlgorithm>(std::vector<PointCloud*>{&a, &b});
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->matrixToWorld().isIdentity());
    EXPECT_EQ(joined->points(),
              (std::vector<Eigen::Vector3d>{{1, 0, 0}, {2, 0, 0}, {0, 5, 1}}));
    EXPECT_EQ(combined<CombinePointCloudsAlgorithm>(std::vector<PointCloud*>{}, Algorithm::Error), nullptr);
}

TEST(GlVolumeCompounding, TakesTheMaximumAndSamplesOffLatticeInputsTrilinearly)
{
    // The first input is 0 everywhere on x in [0, 3]; the second, half a voxel off that
    // lattice, holds its world x + 10 on x in [4.5, 7.5]: a linear field, which trilinear
    // sampling reproduces exactly.
    auto zeros = volume({0, 0, 0}, {4, 3, 3}, [](const Eigen::Vector3d&) { return 0.0f; });
    auto ramp = volume({4.5, 0, 0}, {4, 3, 3}, [](const Eigen::Vector3d& p) { return float(p.x() + 10.0); });
    GlVolumeCompounding compounding({zeros.get(), ramp.get()});
    compounding.setMode(GlVolumeCompounding::Maximum);
    compounding.compute();
    ASSERT_EQ(compounding.status(), Algorithm::Success);
    auto outputs = compounding.takeOutput().extractAll<SharedImageSet>();
    ASSERT_EQ(outputs.size(), 1u);
    const SharedImage& out = *outputs.front()->get();
    const ImageDescriptorWorld grid = out.descriptorWorld();
    EXPECT_EQ(grid.pixelType, PixelType::Float);
    // The voxel centres of both inputs span x from 0 to 7.5. At unit spacing eight voxels reach
    // across 7, so nine are needed.
    ASSERT_EQ(grid.dimensions(), Eigen::Vector3i(9, 3, 3));
    const auto* values = dynamic_cast<const TypedImage<float>*>(out.mem());
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    for (int x = 0; x < 9; ++x)
    {
        // The world position comes from the output's own matrix, so the check does not assume
        // where the grid starts.
        const double worldX = (toWorld * Eigen::Vector4d(x, 1, 1, 1)).x();
        // Reads the middle row, y = 1 and z = 1, which starts at element 9 · (1 + 3 · 1) = 36.
        const float v = values->pointer()[std::size_t(x + 9 * (1 + 3 * 1))];
        // At x = 5 the ramp is sampled halfway between its voxels 14.5 and 15.5, which gives 15.
        // Positions between 3 and 5 and beyond 7 lie in the gap or near a border of the ramp and
        // are left unchecked.
        if (worldX >= 5.0 && worldX <= 7.0)
            EXPECT_NEAR(v, worldX + 10.0, 1e-4) << worldX;
        else if (worldX <= 3.0)
        {
            EXPECT_EQ(v, 0.0f) << worldX;
        }
    }
}

TEST(GlVolumeCompounding, FailsWithoutInputOrWithMixedChannelCounts)
{
    GlVolumeCompounding none({});
    none.compute();
    EXPECT_EQ(none.status(), Algorithm::Error);
    EXPECT_TRUE(none.takeOutput().empty());

    // Both volumes share grid, place and values, so the channel count, 1 against 2, is the one
    // difference that can cause the error.
    auto single = volume({0, 0, 0}, {2, 2, 2}, [](const Eigen::Vector3d&) { return 1.0f; });
    auto pair = volume({0, 0, 0}, {2, 2, 2}, [](const Eigen::Vector3d&) { return 1.0f; }, 2);
    GlVolumeCompounding mixed({single.get(), pair.get()});
    mixed.setMode(GlVolumeCompounding::Maximum);
    mixed.compute();
    EXPECT_EQ(mixed.status(), Algorithm::Error);
    EXPECT_TRUE(mixed.takeOutput().empty());
}
