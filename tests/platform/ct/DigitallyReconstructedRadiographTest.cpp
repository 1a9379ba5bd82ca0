#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"

#include "tests/support/CtScene.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Revududu;

namespace
{
constexpr int sphereFrameSize = 96;

// A volume of 5 × 4 × 3 voxels of 2 × 3 × 4 mm, its box spanning [0, 10] × [0, 12] × [0, 12] mm
// in its own frame (voxel centres at 1, 1.5 and 2 mm from the box's corner), turned and moved
// in world by `boxToWorld`.
const Eigen::Vector3d voxelSize(2.0, 3.0, 4.0);

ScalarGrid boxVolume(const Eigen::Matrix4d& boxToWorld, bool graded)
{
    ScalarGrid volume;
    volume.dims = Eigen::Vector3i(5, 4, 3);
    Eigen::Matrix4d pixelToBox = Eigen::Matrix4d::Identity();
    pixelToBox.diagonal().head<3>() = voxelSize;
    pixelToBox.topRightCorner<3, 1>() = 0.5 * voxelSize;
    volume.pixelToWorld = boxToWorld * pixelToBox;
    volume.values.resize(std::size_t(volume.dims.prod()));
    // Uniform: 0.7 per mm; graded: 0.5·(x index + 1) per mm.
    for (std::size_t v = 0; v < volume.values.size(); ++v)
        volume.values[v] = graded ? 0.5f * float(v % 5 + 1) : 0.7f;
    return volume;
}

// A 1 × 1 frame whose only pixel's ray starts at `source` and runs along `direction`; for an
// orthographic frame, the line through `source` along `direction`.
FrameProjection singleRayFrame(const Eigen::Vector3d& source, const Eigen::Vector3d& direction, bool perspective)
{
    const Eigen::Vector3d axis = direction.normalized();
    const Eigen::Vector3d across = axis.unitOrthogonal();
    const Eigen::Vector3d down = axis.cross(across);
    Eigen::Matrix3d rotation;
    rotation << across.transpose(), down.transpose(), axis.transpose();
    FrameProjection frame;
    frame.width = frame.height = 1;
    frame.matrix.leftCols<3>() = rotation;
    frame.matrix.col(3) = -rotation * source;
    if (!perspective)
        frame.matrix.row(2) << 0.0, 0.0, 0.0, 1.0;
    return frame;
}
}    // namespace

// The volume reaches to the faces of its box, half a voxel beyond the outer voxel centres: a ray
// through a uniform volume integrates its value over exactly the ray's chord through the box,
// and one through a volume graded along x weighs each x slab by the ray's path through it.
TEST(DigitallyReconstructedRadiographTest, IntegratesAlongTheRaysChordToTheFacesOfTheVolumesBox)
{
    struct Ray
    {
        const char* name;
        Eigen::Vector3d entry, exit;    // on the box's faces, in the box's own mm
        bool sourceAtEntry;             // the perspective source lies at the entry point
    };
    const Ray rays[] = {
        {"along x through voxel centres", {0, 1.5, 2}, {10, 1.5, 2}, false},
        {"along z on the planes between voxels", {4, 6, 0}, {4, 6, 12}, false},
        {"oblique, from the x face to the far y face", {0, 2, 3}, {7, 12, 9}, false},
        {"through the top face and out of a side", {3, 4, 12}, {10, 7, 1}, false},
        {"from corner to opposite corner", {0, 0, 0}, {10, 12, 12}, false},
        {"oblique, from the x face to the far x face", {0, 1, 11}, {10, 11, 0.5}, false},
        {"from a source inside the box", {5, 6, 6}, {10, 12, 0.5}, true},
    };
    const Eigen::Matrix4d moves[] = {
        Eigen::Matrix4d::Identity(),
        (Eigen::Translation3d(-20, 7, 3) * Eigen::AngleAxisd(0.6, Eigen::Vector3d(1, -2, 0.5).normalized()))
            .matrix(),
    };
    const Eigen::Matrix4d volumePose =
        (Eigen::Translation3d(2, -1, 4) * Eigen::AngleAxisd(-0.3, Eigen::Vector3d::UnitZ())).matrix();

    for (const Eigen::Matrix4d& boxToWorld : moves)
        for (const bool graded : {false, true})
            for (const Ray& ray : rays)
                for (const bool perspective : {true, false})
                {
                    const bool throughXFaces = ray.entry.x() == 0.0 && ray.exit.x() == 10.0;
                    if ((ray.sourceAtEntry && !perspective) || (graded && !throughXFaces))
                        continue;
                    const ScalarGrid volume = boxVolume(boxToWorld, graded);
                    const Eigen::Vector3d chord = ray.exit - ray.entry;
                    // Graded: a ray through both x faces crosses every x slab, each over a
                    // fifth of its chord.
                    const double expected =
                        graded ? 0.5 * (1 + 2 + 3 + 4 + 5) * chord.norm() / 5.0 : 0.7 * chord.norm();
                    const Eigen::Vector3d source =
                        ray.sourceAtEntry ? ray.entry : ray.entry - 30.0 * chord.normalized();
                    const Eigen::Affine3d toWorld(boxToWorld);
                    for (const bool posed : {false, true})
                    {
                        // A pose moves the volume; the same ray, moved along, still crosses it
                        // the same way.
                        const Eigen::Affine3d place = posed ? Eigen::Affine3d(volumePose) * toWorld : toWorld;
                        const FrameProjection frame =
                            singleRayFrame(place * source, place.linear() * chord, perspective);
                        const auto drr = CT::DigitallyReconstructedRadiograph::render(
                            volume, frame, 1, posed ? volumePose : Eigen::Matrix4d::Identity());
                        ASSERT_EQ(drr.values.size(), 1u);
                        EXPECT_NEAR(drr.values[0], expected, 1e-5 * expected)
                            << ray.name << (graded ? ", graded" : ", uniform")
                            << (perspective ? ", perspective" : ", orthographic") << (posed ? ", posed" : "");
                    }
                }
}

TEST(DigitallyReconstructedRadiographTest, RaysThatMissTheBoxIntegrateNothing)
{
    const ScalarGrid volume = boxVolume(Eigen::Matrix4d::Identity(), false);
    struct Ray
    {
        const char* name;
        Eigen::Vector3d source, direction;
    };
    const Ray rays[] = {
        {"parallel to a face, just outside it", {10.001, -5, 6}, {0, 1, 0}},
        {"passing beside an edge", {-1, -1, -5}, {0.05, 0.05, 1}},
        {"pointing away from the box", {5, 6, 20}, {0, 0.1, 1}},
    };
    for (const Ray& ray : rays)
    {
        const auto drr = CT::DigitallyReconstructedRadiograph::render(
            volume, singleRayFrame(ray.source, ray.direction, true), 1);
        EXPECT_EQ(drr.values[0], 0.0f) << ray.name;
    }
}

TEST(DigitallyReconstructedRadiographTest, EqualsTheAttenuationTimesThePathLengthsThroughTheMesh)
{
    auto sphere = Testing::icosphere(Eigen::Vector3d(2, -3, 4), 15.0, Eigen::Vector3d::UnitZ(), 4);
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*sphere);
    ct.attenuation.setValue(0.02);
    ct.update();

    for (const auto& matrix : Testing::biplaneMatrices(sphereFrameSize))
    {
        FrameProjection frame;
        frame.width = frame.height = sphereFrameSize;
        frame.matrix = matrix;
        const auto drr = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 1);
        const std::vector<float> lengths =
            ProjectionRasterCpu::pathLengths(ProjectedTriangles::fromMesh(*sphere, Eigen::Matrix4d::Identity()), frame);
        ASSERT_EQ(drr.values.size(), lengths.size());
        int inside = 0;
        double worst = 0.0;
        for (std::size_t p = 0; p < lengths.size(); ++p)
        {
            if (lengths[p] > 15.0)
            {
                ++inside;
                worst = std::max(worst, std::abs(drr.values[p] / (0.02 * lengths[p]) - 1.0));
            }
            else if (lengths[p] == 0.0f)
            {
                EXPECT_LT(drr.values[p], 0.02 * 5.0) << "a ray just outside grazes a few mm of partly filled voxels";
            }
        }
        EXPECT_GT(inside, 300);
        EXPECT_LT(worst, 0.02);
    }

    // A stride samples every stride-th pixel of the full radiograph, from stride/2 on.
    FrameProjection frame;
    frame.width = frame.height = sphereFrameSize;
    frame.matrix = Testing::ctFrameMatrix(sphereFrameSize);
    const auto full = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 1);
    const auto coarse = CT::DigitallyReconstructedRadiograph::render(ct.volume(), frame, 4);
    ASSERT_EQ(coarse.width, 24);
    for (int b = 0; b < coarse.height; b += 5)
        for (int a = 0; a < coarse.width; a += 3)
            EXPECT_EQ(coarse.values[std::size_t(b * coarse.width + a)],
                      full.values[std::size_t(coarse.pixelY(b) * sphereFrameSize + coarse.pixelX(a))]);
}

