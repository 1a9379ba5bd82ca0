/*
 * Builds small synthetic images whose geometry is known in advance, runs them through
 * LabelToMeshAlgorithm and judges the meshes it hands out. `volume` turns a function of world
 * position into an image set, and `labelMeshes` or a locally configured algorithm does the run.
 * The results are then measured by edge pairing, face direction and signed volume. For several
 * labels at once, `indicatorSurface` extracts each label separately by the iso-value path, and the
 * two triangle lists must be equal. The remaining tests cover progress and cancelling, thread
 * counts, configuration and empty input.
 */
#include "platform/algorithms/LabelToMeshAlgorithm.h"

#include "tests/platform/algorithms/TestMeshes.h"
#include "tests/support/ExternalTool.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/MarchingCubes.h"
#include "platform/core/Properties.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <random>

namespace Revududu
{
namespace
{
/// A one-image set of type T whose voxel values follow `value` of the voxel's world centre.
template <class T>
std::unique_ptr<SharedImageSet> volume(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                       const Eigen::Matrix4d& toWorld,
                                       const std::function<T(const Eigen::Vector3d&)>& value)
{
    ImageDescriptor d(Utils::pixelTypeId<T>(), dims, 1);
    d.setSpacing(spacing, true);
    // Gives the voxel-to-world mapping used to evaluate `value`. The image's middle lands on the
    // translation of `toWorld`: ten voxels of spacing 1 under an identity matrix have their
    // centres at -4.5 to 4.5.
    const ImageDescriptorWorld grid(d, toWorld);
    auto mem = std::make_shared<TypedImage<T>>(d);
    T* out = mem->pointer();
    // x runs fastest, then y, then z, matching the plain advance of `out`. `value` is called
    // exactly once per voxel in this order, which a stateful function such as a random generator
    // depends on.
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                *out++ = value((grid.pixelToWorldMatrix() * Eigen::Vector4d(x, y, z, 1)).head<3>());
    auto set = std::make_unique<SharedImageSet>();
    // The image takes the inverse of the matrix that `grid` was built with. Both must come from
    // the same `toWorld`, or the voxels would not lie where `value` was evaluated.
    set->add(std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(toWorld.inverse())));
    return set;
}

// Runs label mode once and passes ownership of the meshes to the caller, in the order the
// algorithm put them out. `smoothing` is 0 unless a test asks for more.
std::vector<std::unique_ptr<Mesh>> labelMeshes(SharedImageSet& labels, std::vector<unsigned char> values, int smoothing = 0)
{
    LabelToMeshAlgorithm algorithm(&labels);
    algorithm.labelMode.setValue(true);
    algorithm.labelValues.setValue(std::move(values));
    algorithm.smoothing.setValue(smoothing);
    algorithm.compute();
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failure the helper still returns whatever was put out, so callers check the number
    // of meshes themselves.
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    return algorithm.takeOutput().extractAll<Mesh>();
}

/// Whether every edge of the mesh lies in exactly two faces that traverse it in opposite
/// directions (a closed, consistently oriented surface).
::testing::AssertionResult closedAndOriented(const Mesh& mesh)
{
    // Counts each edge by direction. Faces (0,1,2) and (0,2,3) share an edge that appears once as
    // 2-0 and once as 0-2, which is how two neighbours of equal winding meet.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        for (int k = 0; k < 3; ++k)
            ++directed[{mesh.faceVertices(f)[std::size_t(k)], mesh.faceVertices(f)[std::size_t((k + 1) % 3)]}];
    for (const auto& [edge, count] : directed)
    {
        // A count of 2 means that two faces run along the edge the same way: either one of them is
        // turned over, or more than two faces meet there.
        if (count != 1)
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " used " << count << " times";
        // An edge without its reverse belongs to one face only, so the surface has a hole there.
        if (!directed.count({edge.second, edge.first}))
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " has no opposite";
    }
    // A mesh without faces gets here too, and so does one that is inside out as a whole. Tests
    // that must exclude these also look at the number of meshes or the signed volume.
    return ::testing::AssertionSuccess();
}

/// Whether every face of a surface that is star-shaped about `centre` faces away from it.
::testing::AssertionResult facesPointAwayFrom(const Mesh& mesh, const Eigen::Vector3d& centre)
{
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        const Eigen::Vector3d a = mesh.vertex(int(face[0])), b = mesh.vertex(int(face[1])), c = mesh.vertex(int(face[2]));
        // Compares the face normal, by the right-hand rule, with the direction from `centre` to
        // the face's centroid. Zero counts as a failure, so a degenerate face without area is
        // reported as well.
        if ((b - a).cross(c - a).dot((a + b + c) / 3.0 - centre) <= 0.0)
            return ::testing::AssertionFailure() << "face " << f << " of " << mesh.numberOfFaces() << " faces inward";
    }
    return ::testing::AssertionSuccess();
}

/// A grid's placement in world; the ball of the tests lies about `toWorld`'s translation.
struct GridPose
{
    // Becomes the suffix of the generated test's name, so it has to be unique among the poses and
    // made of letters, digits or underscores.
    const char* name;
    Eigen::Matrix4d toWorld;
    Eigen::Vector3d spacing;
};

// gtest finds this by argument-dependent lookup and prints the pose's name in messages instead of
// the bytes of the struct.
void PrintTo(const GridPose& grid, std::ostream* out)
{
    *out << grid.name;
}

// Accepts any linear part, mirrors included; nothing here normalises it to a rotation.
Eigen::Matrix4d placement(const Eigen::Matrix3d& linear, const Eigen::Vector3d& translation)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = linear;
    m.block<3, 1>(0, 3) = translation;
    return m;
}

// Two poses keep handedness and two mirror it, since multiplying by a rotation leaves the
// determinant's sign alone. The order matters: another test picks entries 0 and 3 by index.
std::vector<GridPose> gridPoses()
{
    const Eigen::Matrix3d oblique =
        (Eigen::AngleAxisd(0.44, Eigen::Vector3d(0.3, 1.0, 0.2).normalized()) * Eigen::AngleAxisd(-0.21, Eigen::Vector3d::UnitX()))
            .toRotationMatrix();
    // Determinant -1. Under such a matrix, a triangle wound outward in voxel indices is wound
    // inward in world, so the winding has to be corrected during extraction.
    const Eigen::Matrix3d flipX = Eigen::Vector3d(-1, 1, 1).asDiagonal();
    return {
        {"RightHanded", placement(Eigen::Matrix3d::Identity(), {10, -4, 3}), {1.0, 1.0, 1.0}},
        // Radiological order, as scanners store many images: x runs towards the patient's right.
        {"LeftHanded", placement(flipX, {-32, 40, -16}), {1.1, 0.9, 1.2}},
        {"Oblique", placement(oblique, {12, -30, 45}), {0.9, 0.85, 1.1}},
        {"ObliqueLeftHanded", placement(oblique * Eigen::Vector3d(1, 1, -1).asDiagonal(), {5, 6, -7}), {0.9, 1.0, 0.8}},
    };
}

// Holds no state of its own; it only gives the test access to the pose through GetParam.
class LabelToMeshAlgorithmGrid : public ::testing::TestWithParam<GridPose>
{
};

INSTANTIATE_TEST_SUITE_P(Handedness, LabelToMeshAlgorithmGrid, ::testing::ValuesIn(gridPoses()),
                         [](const ::testing::TestParamInfo<GridPose>& info) { return std::string(info.param.name); });

TEST_P(LabelToMeshAlgorithmGrid, LabelAndIsoSurfacesFaceOutwardAndEncloseTheirVolume)
{
    const GridPose& grid = GetParam();
    const Eigen::Vector3d centre = grid.toWorld.block<3, 1>(0, 3);
    // Fits inside each pose's grid. The tightest is 30 voxels of 0.8, whose outermost centres lie
    // 14.5 × 0.8 = 11.6 from the middle, so the ball does not reach the image border.
    constexpr double radius = 10.0;
    const double ball = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    const Eigen::Vector3i dims = Eigen::Vector3i::Constant(30);

    auto labels = volume<unsigned char>(dims, grid.spacing, grid.toWorld, [&](const Eigen::Vector3d& p) {
        return (p - centre).norm() <= radius ? 4 : 0;
    });
    // Negative inside the ball and positive outside, so the zero level is the sphere itself.
    auto distance = volume<float>(dims, grid.spacing, grid.toWorld,
                                  [&](const Eigen::Vector3d& p) { return float((p - centre).norm() - radius); });
    LabelToMeshAlgorithm isoSurface(distance.get());
    isoSurface.isoValue.setValue(0.0);
    // The ball is the side below the iso value; with true, the faces would point into it.
    isoSurface.objectAboveIsoValue.setValue(false);
    isoSurface.compute();
    ASSERT_EQ(isoSurface.status(), Algorithm::Success);

    std::vector<std::unique_ptr<Mesh>> meshes = labelMeshes(*labels, {4});
    for (std::unique_ptr<Mesh>& mesh : isoSurface.takeOutput().extractAll<Mesh>())
        meshes.push_back(std::move(mesh));
    ASSERT_EQ(meshes.size(), 2u);
    for (const auto& mesh : meshes)
    {
        SCOPED_TRACE(mesh->name());
        EXPECT_TRUE(closedAndOriented(*mesh));
        EXPECT_TRUE(facesPointAwayFrom(*mesh, centre));
        // The expected volume is about 4189, so the tolerance is about 209. Signed volume also
        // catches a surface that is inside out as a whole, because its sign would be negative.
        EXPECT_NEAR(Testing::signedVolume(*mesh), ball, 0.05 * ball);
    }
}

TEST(LabelToMeshAlgorithm, ARadiologicalScannerImageGivesSurfacesEnclosingTheirVoxels)
{
    // A scan stored in radiological order: its voxel-to-world matrix mirrors.
    const std::string scan = "/usr/lib/python3/dist-packages/nibabel/tests/data/anatomical.nii";
    // The scan comes with an installed package, not with these tests, so its presence is checked
    // before the reader is run.
    RIVIZED_REQUIRE_TOOL("test -f " + scan, "nibabel's test data (python3-nibabel)");
    NiftiIoAlgorithm reader;
    reader.setLocation(scan);
    reader.compute();
    // `sets` owns the scan and `image` below is a reference into it, so the set has to stay in
    // scope for the rest of the test.
    const std::vector<std::unique_ptr<SharedImageSet>> sets = reader.takeOutput().extractAll<SharedImageSet>();
    ASSERT_EQ(sets.size(), 1u);
    const SharedImage& image = *sets.front()->get(0);
    const Eigen::Matrix4d voxelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    // A precondition of the test: without a mirroring matrix, the checks below would say nothing
    // about handedness.
    ASSERT_LT((voxelToWorld.topLeftCorner<3, 3>().determinant()), 0.0);

    // The brighter half of the scan as label 1, on the scan's grid.
    const std::vector<double> intensities = *channelValues(*image.mem(), 0);
    // A copy, because nth_element reorders its range while `intensities` must keep voxel order for
    // the labelling loop.
    std::vector<double> sorted = intensities;
    // Puts only the middle element in its sorted place, which is cheaper than a full sort. For 3,
    // 9, 1, 7, 5 the element at index 2 becomes 5.
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    ImageDescriptor d(PixelType::UnsignedByte, image.descriptor().dimensions(), 1);
    d.setSpacing(image.descriptor().spacing, true);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    std::size_t bright = 0;
    for (std::size_t i = 0; i < intensities.size(); ++i)
    {
        // Strictly greater, so voxels equal to the median stay background. Of 3, 9, 1, 7, 5 only 9
        // and 7 are labelled, and fewer than half of the voxels ever are.
        mem->pointer()[i] = intensities[i] > median ? 1 : 0;
        bright += mem->pointer()[i];
    }
    SharedImageSet labels;
    // Reuses the scan's own matrix, so the labels lie exactly on the scan's grid and inherit its
    // mirroring.
    labels.add(std::make_shared<SharedImage>(std::move(mem), image.matrix()));

    const std::vector<std::unique_ptr<Mesh>> meshes = labelMeshes(labels, {1});
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_TRUE(closedAndOriented(*meshes[0]));
    // The surface cuts the corners of the voxels' staircase, and an inside-out part would take
    // twice its volume off the sum.
    const double voxels = double(bright) * d.spacing.prod();
    // If parts holding a tenth of the volume were inside out, the ratio would lose 0.2 and end
    // below 0.8, under this bound.
    EXPECT_GT(Testing::signedVolume(*meshes[0]) / voxels, 0.85);
    EXPECT_LT(Testing::signedVolume(*meshes[0]) / voxels, 1.0);
}

TEST(LabelToMeshAlgorithm, RandomVoxelsGiveAClosedConsistentlyOrientedSurface)
{
    // A constant seed makes repeated runs label the same voxels. Coin flips produce many voxels
    // that touch along an edge or at a corner only, the cases where a surface can easily end up
    // with an edge shared by four faces.
    std::mt19937 random(5);
    std::bernoulli_distribution coin(0.5);
    auto labels = volume<unsigned char>({32, 32, 32}, {1, 1, 1}, Eigen::Matrix4d::Identity(),
                                        [&](const Eigen::Vector3d&) { return coin(random) ? 1 : 0; });
    auto meshes = labelMeshes(*labels, {1});
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_TRUE(closedAndOriented(*meshes[0]));
    // Needed besides the edge check, which a completely reversed surface would pass.
    EXPECT_GT(Testing::signedVolume(*meshes[0]), 0.0);
}

TEST(LabelToMeshAlgorithm, SphereKeepsItsVolumeWithAndWithoutSmoothing)
{
    // Rotation and shift only, so distances are kept and the ball's radius is 20 in voxels as well
    // as in world. The outermost voxel centres lie 24.5 from the middle, clear of the ball.
    const Eigen::Matrix4d pose = Eigen::Affine3d(Eigen::Translation3d(10, -4, 3) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX())).matrix();
    auto labels = volume<unsigned char>({50, 50, 50}, {1, 1, 1}, pose,
                                        [&](const Eigen::Vector3d& p) { return (p - pose.block<3, 1>(0, 3)).norm() <= 20 ? 7 : 0; });
    const double ball = 4.0 / 3.0 * std::numbers::pi * 8000.0;
    // The same bounds hold for both settings, so smoothing may neither shrink the ball by more
    // than 2 % nor move a sampled vertex more than 1 off the sphere.
    for (int smoothing : {0, 10})
    {
        auto meshes = labelMeshes(*labels, {7}, smoothing);
        ASSERT_EQ(meshes.size(), 1u);
        const Mesh& mesh = *meshes[0];
        EXPECT_EQ(mesh.name(), "Label7");
        EXPECT_TRUE(closedAndOriented(mesh));
        EXPECT_NEAR(Testing::signedVolume(mesh), ball, 0.02 * ball) << smoothing;
        // Takes every 97th vertex as a sample spread over the surface.
        for (int v = 0; v < mesh.numberOfVertices(); v += 97)
            EXPECT_NEAR((mesh.vertex(v) - pose.block<3, 1>(0, 3)).norm(), 20.0, 1.0) << smoothing;
    }
}

TEST(LabelToMeshAlgorithm, LabelsComeInListOrderClosedAtTheBorderAndMissingOnesAreSkipped)
{
    // Label 2 fills the lower half of the image, up to its border; label 5 a small box.
    auto labels = volume<unsigned char>({10, 8, 6}, {1, 1, 2}, Eigen::Matrix4d::Identity(), [](const Eigen::Vector3d& p) {
        // Slices are 2 apart, so their centres are at z = -5, -3, -1, 1, 3, 5 and the first three
        // become label 2.
        if (p.z() < 0)
            return 2;
        // Picks x = 1.5, 2.5, 3.5, the four positive rows in y and z = 3 and 5. That makes 24
        // voxels, which touch the image border in y and z.
        return p.x() > 1 && p.x() < 4 && p.y() > 0 && p.z() > 1 ? 5 : 0;
    });
    // The list is deliberately not ascending and 9 occurs in no voxel. Two meshes are expected,
    // label 5 first, where an order by value would put label 2 first.
    auto meshes = labelMeshes(*labels, {5, 9, 2});
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->name(), "Label5");
    EXPECT_EQ(meshes[1]->name(), "Label2");
    for (const auto& mesh : meshes)
        EXPECT_TRUE(closedAndOriented(*mesh)) << mesh->name();
    // The border label's surface lies half a voxel beyond its outermost voxel centres, at the
    // image border too: its box is that of 10 × 8 × 3 voxels.
    const Geometry::AlignedBox box = meshes[1]->bounds();
    EXPECT_TRUE(box.min().isApprox(Eigen::Vector3d(-5, -4, -6), 1e-6)) << box.min().transpose();
    // isApprox measures the difference against the length of the whole vector, so the zero z
    // component does not demand an exact match.
    EXPECT_TRUE(box.max().isApprox(Eigen::Vector3d(5, 4, 0), 1e-6)) << box.max().transpose();
}

/// Labels in bands that wind through the grid, bordering each other and the grid's border: 3, 7,
/// 9 and 0 (background).
int bandLabel(const Eigen::Vector3d& p)
{
    static const int bands[] = {3, 0, 7, 9, 7, 3};
    // floor rather than a plain cast, so bands keep their width across zero. At (-3, 0, 0) the
    // quotient is about -1.36, giving band -2, where truncation would give -1.
    const int band = int(std::floor((p.x() + 2.5 * std::sin(0.7 * p.y()) + 0.6 * p.z()) / 2.2));
    // The remainder of a negative number is negative in C++, hence the second step: band -2
    // becomes -2 + 6 = 4, which is label 7.
    return bands[((band % 6) + 6) % 6];
}

/// A mesh's triangles as triples of their corners' positions, on the grid of half voxels of
/// `toWorld`, each triple starting at its least corner (so it keeps its winding), sorted.
std::vector<std::array<std::array<int, 3>, 3>> trianglesOnGrid(const Mesh& mesh, const Eigen::Matrix4d& toWorld)
{
    const Eigen::Matrix4d toIndex = toWorld.inverse();
    std::vector<std::array<std::array<int, 3>, 3>> triangles;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        std::array<std::array<int, 3>, 3> corners;
        for (std::size_t k = 0; k < 3; ++k)
        {
            // An unsmoothed label surface crosses midway between voxel centres, so doubled indices
            // are whole up to rounding error. A vertex at index (3.5, 2, 1) becomes (7, 4, 2),
            // which can be compared exactly.
            const Eigen::Vector3d p = 2.0 * (toIndex * mesh.vertex(int(mesh.faceVertices(f)[k])).homogeneous()).head<3>();
            corners[k] = {int(std::lround(p.x())), int(std::lround(p.y())), int(std::lround(p.z()))};
        }
        // Rotating keeps the cyclic order: B, C, A becomes A, B, C. Sorting the corners instead
        // would make a reversed triangle look equal.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        triangles.push_back(corners);
    }
    // Removes the order of the faces, in which the two extraction paths may differ.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

/// The surface of one label by the iso-value path, on its indicator padded by one zero voxel.
std::unique_ptr<Mesh> indicatorSurface(const SharedImage& image, double value)
{
    const Eigen::Vector3i dims = image.descriptor().dimensions();
    const Eigen::Vector3i padded = dims + Eigen::Vector3i::Constant(2);
    const std::vector<double> values = *channelValues(*image.mem(), 0);
    // Starts out all zero, and the loop below writes only the inner voxels. The untouched outer
    // layer is what closes the surface at the image border.
    std::vector<double> indicator(std::size_t(padded.prod()));
    // Shifts each voxel by one along all axes. With 2 × 2 × 2 voxels padded to 4 × 4 × 4, voxel
    // (0,0,0) goes to (1 × 4 + 1) × 4 + 1 = 21. The comparison yields 1 or 0, and NaN equals no
    // value.
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                indicator[(std::size_t(z + 1) * std::size_t(padded.y()) + std::size_t(y + 1)) * std::size_t(padded.x()) +
                          std::size_t(x + 1)] = values[(std::size_t(z) * std::size_t(dims.y()) + std::size_t(y)) *
                                                           std::size_t(dims.x()) + std::size_t(x)] == value;
    // Halfway between 0 and 1 with the object above. The shift by -1 undoes the padding: padded
    // index 1 is the image's voxel 0.
    return extractIsosurface(indicator, padded, 0.5, true,
                             image.descriptorWorld().pixelToWorldMatrix() *
                                 Eigen::Affine3d(Eigen::Translation3d(-Eigen::Vector3d::Ones())).matrix());
}

/// Runs label mode on `labels` for `values` and holds each mesh, in list order, to the surface
/// of its label alone.
void expectEachLabelsOwnSurface(SharedImageSet& labels, const std::vector<unsigned char>& values,
                                const std::vector<int>& expected)
{
    const std::vector<std::unique_ptr<Mesh>> meshes = labelMeshes(labels, values);
    // Must hold before the loop, which uses one index for both lists. As a fatal assertion in a
    // helper, it leaves only the helper; the calling test goes on.
    ASSERT_EQ(meshes.size(), expected.size());
    const SharedImage& image = *labels.get(0);
    const Eigen::Matrix4d toWorld = image.descriptorWorld().pixelToWorldMatrix();
    for (std::size_t i = 0; i < meshes.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(meshes[i]->name(), "Label" + std::to_string(expected[i]));
        const std::unique_ptr<Mesh> alone = indicatorSurface(image, expected[i]);
        ASSERT_TRUE(alone);
        // The triangle lists compare positions, so they would not notice a vertex stored twice.
        // The count does.
        EXPECT_EQ(meshes[i]->numberOfVertices(), alone->numberOfVertices());
        EXPECT_EQ(trianglesOnGrid(*meshes[i], toWorld), trianglesOnGrid(*alone, toWorld));
        EXPECT_TRUE(closedAndOriented(*meshes[i]));
    }
}

TEST(LabelToMeshAlgorithm, LabelsExtractedTogetherGiveEachLabelsOwnSurface)
{
    // One pose that keeps handedness and one that is both oblique and mirrored.
    for (const GridPose& grid : {gridPoses()[0], gridPoses()[3]})
    {
        SCOPED_TRACE(grid.name);
        const Eigen::Vector3d centre = grid.toWorld.block<3, 1>(0, 3);
        auto bytes = volume<unsigned char>({13, 11, 9}, grid.spacing, grid.toWorld, [&](const Eigen::Vector3d& p) {
            return (unsigned char)bandLabel(p - centre);
        });
        // Label 9 is not asked for, 200 is in no voxel, 7 is asked for twice.
        expectEachLabelsOwnSurface(*bytes, {7, 200, 3, 7}, {7, 3, 7});
        // Every byte asked for: the background and the border are two labels too.
        std::vector<unsigned char> everyValue(256);
        // Filling through reverse iterators writes 0 to the last element and 255 to the first. The
        // request therefore runs downwards, and the meshes are expected as 9, 7, 3, 0.
        std::iota(everyValue.rbegin(), everyValue.rend(), 0);
        expectEachLabelsOwnSurface(*bytes, everyValue, {9, 7, 3, 0});
        // Channel 0 holds the labels.
        ImageDescriptor twoChannels = bytes->get(0)->descriptor();
        twoChannels.channels = 2;
        auto pairs = std::make_shared<TypedImage<unsigned char>>(twoChannels);
        const unsigned char* single = dynamic_cast<const TypedImage<unsigned char>*>(bytes->mem(0))->pointer();
        // The channels are interleaved, so voxel i has its label at 2i. The other channel holds
        // 11i modulo 256, for instance 8 at i = 24. Over 1287 voxels it takes every byte value, so
        // reading the wrong channel would change the surfaces.
        for (std::size_t i = 0; i < std::size_t(twoChannels.dimensions().prod()); ++i)
        {
            pairs->pointer()[2 * i] = single[i];
            pairs->pointer()[2 * i + 1] = (unsigned char)(11 * i);
        }
        SharedImageSet paired;
        paired.add(std::make_shared<SharedImage>(std::move(pairs), bytes->get(0)->matrix()));
        expectEachLabelsOwnSurface(paired, {7, 3}, {7, 3});

        // Values that are no label (not whole, out of range, NaN) belong to no surface.
        auto floats = volume<float>({13, 11, 9}, grid.spacing, grid.toWorld, [&](const Eigen::Vector3d& p) {
            const int label = bandLabel(p - centre);
            // Cutting 3.5 down to a whole number would add these voxels to label 3.
            if (label == 9)
                return p.z() < centre.z() ? 3.5f : std::numeric_limits<float>::quiet_NaN();
            // 259 is 256 + 3, so narrowing it to a byte without a range check would also give
            // label 3.
            return label == 0 && p.x() < centre.x() ? 259.0f : float(label);
        });
        expectEachLabelsOwnSurface(*floats, {3, 7, 0}, {3, 7, 0});
    }
}

TEST(LabelToMeshAlgorithm, TheMeshesDoNotDependOnTheNumberOfThreads)
{
    // Large enough for the work to be shared.
    auto labels = volume<unsigned char>({72, 64, 60}, {0.5, 0.5, 0.5}, Eigen::Matrix4d::Identity(),
                                        [](const Eigen::Vector3d& p) { return (unsigned char)bandLabel(p); });
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::vector<std::unique_ptr<Mesh>> alone = labelMeshes(*labels, {3, 7, 9});
    omp_set_num_threads(4);
    const std::vector<std::unique_ptr<Mesh>> shared = labelMeshes(*labels, {3, 7, 9});
    // Restored before the first ASSERT, since a fatal failure returns from the test and would
    // leave the changed thread count to the tests that follow.
    omp_set_num_threads(before);
    ASSERT_EQ(alone.size(), 3u);
    ASSERT_EQ(shared.size(), 3u);
    for (std::size_t i = 0; i < alone.size(); ++i)
    {
        ASSERT_EQ(alone[i]->numberOfVertices(), shared[i]->numberOfVertices());
        ASSERT_EQ(alone[i]->numberOfFaces(), shared[i]->numberOfFaces());
        // Compared without tolerance and index by index, so the order of the vertices must also be
        // the same for one thread and for four.
        for (int v = 0; v < alone[i]->numberOfVertices(); ++v)
            ASSERT_EQ(alone[i]->vertex(v), shared[i]->vertex(v)) << alone[i]->name() << " vertex " << v;
        for (int f = 0; f < alone[i]->numberOfFaces(); ++f)
            ASSERT_EQ(alone[i]->faceVertices(f), shared[i]->faceVertices(f)) << alone[i]->name() << " face " << f;
    }
}

TEST(LabelToMeshAlgorithm, ReportsOneStepPerLabelAndACancelLeavesNoMesh)
{
    auto labels = volume<unsigned char>({10, 8, 6}, {1, 1, 1}, Eigen::Matrix4d::Identity(),
                                        [](const Eigen::Vector3d& p) { return p.x() < 0 ? 2 : 5; });
    // -1 lets the run finish; 1 makes it stop at its second poll.
    for (const int cancelAt : {-1, 1})
    {
        LabelToMeshAlgorithm algorithm(labels.get());
        algorithm.labelMode.setValue(true);
        // 9 occurs in no voxel but still counts as a step, hence three steps and two meshes in the
        // complete run.
        algorithm.labelValues.setValue({5, 9, 2});
        TestProgress sink(cancelAt);
        algorithm.setProgress(&sink);
        ScopedLogCapture log;
        algorithm.compute();

        ASSERT_EQ(sink.records().size(), 1u);
        const TestProgress::Record& task = sink.records()[0];
        EXPECT_EQ(task.description, "Extracting label surfaces");
        EXPECT_EQ(task.steps, 3);
        // Checked for both runs: the task has to be closed after a cancel as well.
        EXPECT_FALSE(task.open);
        if (cancelAt < 0)
        {
            EXPECT_EQ(algorithm.status(), Algorithm::Success);
            EXPECT_EQ(sink.polls(), 3);
            EXPECT_EQ(task.currentStep, 3);
            EXPECT_EQ(algorithm.takeOutput().extractAll<Mesh>().size(), 2u);
        }
        else
        {
            // Label 5 was done; the poll before label 9 stops the run, and nothing is handed out.
            EXPECT_EQ(algorithm.status(), Algorithm::Error);
            EXPECT_EQ(sink.polls(), 2);
            EXPECT_EQ(task.currentStep, 1);
            EXPECT_TRUE(algorithm.takeOutput().extractAll<Mesh>().empty());
            ASSERT_EQ(log.messages(Log::Error).size(), 1u);
            EXPECT_EQ(log.messages(Log::Error)[0].text, "The conversion was cancelled");
        }
    }
}

TEST(LabelToMeshAlgorithm, IsoValueModeFollowsTheObjectSide)
{
    // The signed distance of a sphere of radius 4 (negative inside).
    auto distance = volume<float>({24, 24, 24}, {0.5, 0.5, 0.5}, Eigen::Matrix4d::Identity(),
                                  [](const Eigen::Vector3d& p) { return float(p.norm() - 4.0); });
    // Both settings describe the same sphere and differ only in which side is the object, so the
    // faces turn round and the signed volume changes from about 268 to about -268.
    for (const bool objectAbove : {false, true})
    {
        LabelToMeshAlgorithm algorithm(distance.get());
        algorithm.isoValue.setValue(0.0);
        algorithm.objectAboveIsoValue.setValue(objectAbove);
        algorithm.compute();
        ASSERT_EQ(algorithm.status(), Algorithm::Success);
        auto meshes = algorithm.takeOutput().extractAll<Mesh>();
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0]->name(), "Isosurface");
        EXPECT_TRUE(closedAndOriented(*meshes[0]));
        const double enclosed = Testing::signedVolume(*meshes[0]);
        // Outward normals for the ball inside (below), inward seen from the ball otherwise.
        EXPECT_NEAR(objectAbove ? -enclosed : enclosed, 4.0 / 3.0 * std::numbers::pi * 64.0, 0.02 * 268.1);
        // Checks every vertex. With the object outside the sphere, this also shows that the
        // iso-value path adds no closing faces at the image border, unlike label mode.
        for (int v = 0; v < meshes[0]->numberOfVertices(); ++v)
            EXPECT_NEAR(meshes[0]->vertex(v).norm(), 4.0, 0.05);
    }
}

TEST(LabelToMeshAlgorithm, LabelValuesAreReadFromTheConfiguration)
{
    // Labels 32 voxels: the 8 around the middle at distance 0.87 and the 24 at distance 1.66. The
    // next ones lie at 2.18.
    auto labels = volume<unsigned char>({6, 6, 6}, {1, 1, 1}, Eigen::Matrix4d::Identity(),
                                        [](const Eigen::Vector3d& p) { return p.norm() < 2 ? 3 : 0; });
    LabelToMeshAlgorithm algorithm(labels.get());
    Properties properties;
    properties.setParam("labelMode", true);
    properties.setParam("labelValues", std::vector<unsigned char>{3});
    // Sets the parameters by name through `Properties` instead of through the members, so the keys
    // and the byte vector type have to match what the algorithm reads.
    algorithm.configure(&properties);
    algorithm.compute();
    auto meshes = algorithm.takeOutput().extractAll<Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->name(), "Label3");
}

TEST(LabelToMeshAlgorithm, NothingToExtractSucceedsWithoutMeshAndNoImageFails)
{
    // A constant image crosses no iso value. The run counts as a success with an empty output, not
    // as an error.
    auto flat = volume<float>({4, 4, 4}, {1, 1, 1}, Eigen::Matrix4d::Identity(), [](const Eigen::Vector3d&) { return 1.f; });
    LabelToMeshAlgorithm nothing(flat.get());
    nothing.compute();
    EXPECT_EQ(nothing.status(), Algorithm::Success);
    EXPECT_TRUE(nothing.takeOutput().empty());

    SharedImageSet empty;
    // The cast gives both entries the same type, without which the element type of the braced list
    // could not be deduced. An empty set and a null set must fail alike.
    for (SharedImageSet* set : {&empty, static_cast<SharedImageSet*>(nullptr)})
    {
        LabelToMeshAlgorithm algorithm(set);
        // Created anew for each run, so the count of one error belongs to that run alone.
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
}
}    // namespace
}    // namespace Revududu
