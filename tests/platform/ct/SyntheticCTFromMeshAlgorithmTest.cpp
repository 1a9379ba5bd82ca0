/*
 * Turns closed meshes into voxel volumes and measures the result against geometry that is known
 * exactly. Two helpers reduce a volume to its filled size in mm³ and its weighted centre, which
 * the tests compare with a sphere's formula or with a known shift. The volume is a result of
 * update(): after a change to the mesh or to a setting, update() is called again before the volume
 * is read. A failed update has to leave an empty volume behind, not the previous one.
 */
#include "platform/core/ScopedLogCapture.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include "tests/support/CtScene.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Revududu;

namespace
{
// Sums the voxel values and multiplies by one voxel's volume, the absolute determinant of the
// grid's 3 × 3 part: at 0.5 mm spacing that is 0.125 mm³. The values carry the attenuation as a
// factor, so a caller who set one has to divide it out.
double filledVolume(const ScalarGrid& volume)
{
    double sum = 0.0;
    for (const float v : volume.values)
        sum += v;
    return sum * std::abs(volume.pixelToWorld.topLeftCorner<3, 3>().determinant());
}

// Averages the voxel centres in world, weighted by their values; a common factor such as the
// attenuation cancels out. x runs fastest in the values, then y, then z. The weights must not add
// up to zero, or the result is not a number.
Eigen::Vector3d filledCentroid(const ScalarGrid& volume)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    double weight = 0.0;
    for (int k = 0; k < volume.dims.z(); ++k)
        for (int j = 0; j < volume.dims.y(); ++j)
            for (int i = 0; i < volume.dims.x(); ++i)
            {
                const double v = volume.values[std::size_t((k * volume.dims.y() + j) * volume.dims.x() + i)];
                sum += v * (volume.pixelToWorld * Eigen::Vector4d(i, j, k, 1)).head<3>();
                weight += v;
            }
    return sum / weight;
}
}    // namespace

TEST(SyntheticCTFromMeshAlgorithmTest, FractionsAddUpToTheSpheresVolume)
{
    const double radius = 15.0;
    auto sphere = Testing::icosphere(Eigen::Vector3d(3.3, -7.1, 20.4), radius, Eigen::Vector3d::UnitZ(), 4);
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*sphere);
    ct.update();
    EXPECT_EQ(ct.status(), Algorithm::Success);
    EXPECT_EQ(ct.mesh(), sphere.get());

    const double sphereVolume = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    // The sphere holds about 14137 mm³, so the 1 % leaves some 141 mm³ for the facets and the
    // partly filled voxels.
    EXPECT_NEAR(filledVolume(ct.volume()), sphereVolume, 0.01 * sphereVolume);
    // isApprox is relative to the vectors' length, here about 21.9 mm, so the centroid may be off
    // by about 0.02 mm.
    EXPECT_TRUE(filledCentroid(ct.volume()).isApprox(Eigen::Vector3d(3.3, -7.1, 20.4), 1e-3));

    // Every value is a fraction; the grid is 1 mm, centred on whole millimetres, and its border
    // voxels are empty.
    const ScalarGrid& volume = ct.volume();
    EXPECT_EQ(Eigen::Matrix3d(volume.pixelToWorld.topLeftCorner<3, 3>()), Eigen::Matrix3d::Identity());
    const Eigen::Vector3d origin = volume.pixelToWorld.topRightCorner<3, 1>();
    EXPECT_EQ(origin, origin.array().round().matrix());
    float largest = 0.0f, onBorder = 0.0f;
    for (int k = 0; k < volume.dims.z(); ++k)
        for (int j = 0; j < volume.dims.y(); ++j)
            for (int i = 0; i < volume.dims.x(); ++i)
            {
                const float v = volume.values[std::size_t((k * volume.dims.y() + j) * volume.dims.x() + i)];
                largest = std::max(largest, v);
                if (i == 0 || j == 0 || k == 0 || i == volume.dims.x() - 1 || j == volume.dims.y() - 1 ||
                    k == volume.dims.z() - 1)
                    onBorder = std::max(onBorder, v);
            }
    EXPECT_FLOAT_EQ(largest, 1.0f);
    EXPECT_EQ(onBorder, 0.0f);
}

TEST(SyntheticCTFromMeshAlgorithmTest, TheVolumeFollowsSmallMovesOfTheMesh)
{
    // A move of a third of a voxel moves the filled centroid by as much: the fractions change
    // continuously with the vertices (a voxel that is simply in or out would not follow).
    auto mesh = Testing::vertebraLikeMesh();
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*mesh);
    ct.update();
    const Eigen::Vector3d before = filledCentroid(ct.volume());
    const double volumeBefore = filledVolume(ct.volume());

    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    shift.topRightCorner<3, 1>() = Eigen::Vector3d(0.33, -0.21, 0.1);
    mesh->setMatrix(shift);
    // Moving the mesh's matrix is enough: the voxels are filled from the vertices as placed in
    // world, but only when update() runs.
    ct.update();
    const Eigen::Vector3d moved = filledCentroid(ct.volume()) - before;
    EXPECT_LT((moved - Eigen::Vector3d(0.33, -0.21, 0.1)).norm(), 0.01) << moved.transpose();
    EXPECT_NEAR(filledVolume(ct.volume()), volumeBefore, 5e-3 * volumeBefore);
}

TEST(SyntheticCTFromMeshAlgorithmTest, SettingsAndTheImageOfTheVolume)
{
    auto sphere = Testing::icosphere(Eigen::Vector3d::Zero(), 6.0, Eigen::Vector3d::UnitZ(), 3);
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*sphere);
    ct.spacing.setValue(0.5);
    ct.margin.setValue(2.0);
    ct.attenuation.setValue(0.02);
    ct.update();
    const ScalarGrid& volume = ct.volume();
    EXPECT_EQ(volume.pixelToWorld(0, 0), 0.5);
    // ±6 mm of sphere and 2 mm of margin at 0.5 mm: 33 voxels a side.
    EXPECT_EQ(volume.dims, Eigen::Vector3i(33, 33, 33));
    // Dividing by the attenuation turns the sum back into filled fractions. 216 is 6³, and 905 mm³
    // is the sphere's volume, which allows an error of about 18 mm³.
    EXPECT_NEAR(filledVolume(volume) / 0.02, 4.0 / 3.0 * std::numbers::pi * 216, 0.02 * 905);

    const auto image = ct.volumeImage();
    ASSERT_EQ(image->size(), 1);
    const ImageDescriptorWorld grid = image->get(0)->descriptorWorld();
    // The image's centre voxel (16, 16, 16) lies at the world origin, where the sphere is.
    const Eigen::Vector3d centre = (grid.pixelToWorldMatrix() * Eigen::Vector4d(16, 16, 16, 1)).head<3>();
    EXPECT_TRUE(centre.isZero(1e-12));
    // The index is that of voxel (16, 16, 16) with x fastest, 17968, the middle one of 33³ = 35937
    // values; image and volume have to share this order.
    EXPECT_EQ(static_cast<const float*>(image->get(0)->mem()->data())[std::size_t(16 * 33 * 33 + 16 * 33 + 16)],
              volume.values[std::size_t(16 * 33 * 33 + 16 * 33 + 16)]);
}

TEST(SyntheticCTFromMeshAlgorithmTest, WhatCannotBeVoxelisedGivesAnEmptyVolumeAndAnError)
{
    CT::SyntheticCTFromMeshAlgorithm withoutMesh;
    {
        ScopedLogCapture log;
        withoutMesh.update();
        EXPECT_EQ(withoutMesh.status(), Algorithm::Error);
        EXPECT_EQ(log.messages().size(), 1u);
    }
    EXPECT_TRUE(withoutMesh.volume().values.empty());

    auto sphere = Testing::icosphere(Eigen::Vector3d::Zero(), 6.0, Eigen::Vector3d::UnitZ(), 2);
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(*sphere);
    ct.update();
    // The volume has to be filled first, otherwise finding it empty below would not show that the
    // failed update cleared it.
    ASSERT_FALSE(ct.volume().values.empty());
    sphere->setVertex(3, Eigen::Vector3d(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    ScopedLogCapture log;
    ct.update();
    EXPECT_EQ(ct.status(), Algorithm::Error);
    EXPECT_TRUE(ct.volume().values.empty());
    // Without a volume the image set is still there, but holds no image.
    EXPECT_EQ(ct.volumeImage()->size(), 0);
}
