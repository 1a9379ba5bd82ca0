// The weighted moments of a displacement field's affine approximation: each sum on small grids
// whose world positions are known, the element types a weight may have, the refusals that
// leave the moments out, and a whole fit from a crop weight carried onto a turned and moved
// field, which reproduces an affine field at every voxel (CPU path, then the GPU's).
#include "tests/imagemath/FieldGrids.h"
#include "tests/imagemath/GpuComparison.h"
#include "imagemath/AffineFieldMoments.h"
#include "imagemath/CropWeight.h"
#include "imagemath/FieldGridWeight.h"
#include "platform/core/ScopedLogCapture.h"

#include <Eigen/LU>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::onCpu;
using Testing::placedImage;
using Testing::unitSpacing;

namespace
{
const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();

// A one-channel image of `type` on the grid, holding value(i).
template <class F>
std::shared_ptr<SharedImage> weightOn(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                      const Eigen::Matrix4d& toWorld, F value, PixelType type = PixelType::Float)
{
    return placedImage(type, dims, 1, spacing, toWorld, value);
}

std::shared_ptr<SharedImage> constantWeight(const Eigen::Vector3i& dims, double v,
                                            const Eigen::Matrix4d& toWorld = identity,
                                            const Eigen::Vector3d& spacing = unitSpacing)
{
    return weightOn(dims, spacing, toWorld, [v](std::size_t) { return v; });
}

// The CPU path's sums of one Part's tree.
Eigen::VectorXd coordinateSums(const SharedImage& weight)
{
    return onCpu([&] { return weightedCoordinateSums(fieldCoordinates(weight), momentImageLeaf(weight)); });
}
Eigen::VectorXd squaredSums(const SharedImage& weight)
{
    return onCpu([&] { return weightedSquaredCoordinateSums(fieldCoordinates(weight), momentImageLeaf(weight)); });
}
Eigen::VectorXd crossSums(const SharedImage& weight)
{
    return onCpu([&] { return weightedCrossProductSums(fieldCoordinates(weight), momentImageLeaf(weight)); });
}
Eigen::VectorXd displacementSums(const SharedImage& field, const SharedImage& weight, unsigned long j)
{
    return onCpu([&] {
        return weightedDisplacementCoordinateSums(fieldCoordinates(field), momentImageLeaf(field),
                                                  momentImageLeaf(weight), j);
    });
}

template <class V>
Eigen::VectorXd vector(const V& v)
{
    return Eigen::VectorXd(v);
}
}    // namespace

TEST(AffineFieldMomentsTest, CoordinateSumsOfConstantAndSingleVoxelWeights)
{
    // A constant weight on an identity grid: the centred positions cancel for odd and even
    // extents alike, and the weight adds up to v·W·H·D.
    for (const Eigen::Vector3i& dims : {Eigen::Vector3i(4, 3, 2), Eigen::Vector3i(5, 7, 1), Eigen::Vector3i(1, 1, 1)})
    {
        SCOPED_TRACE(dims.transpose());
        const Eigen::VectorXd s = coordinateSums(*constantWeight(dims, 0.75, identity, Eigen::Vector3d(0.5, 2, 3)));
        ASSERT_EQ(s.size(), 4);
        EXPECT_NEAR(s.head<3>().norm(), 0.0, 1e-12);
        EXPECT_EQ(s[3], 0.75 * dims.prod());
    }

    // A weight of 1 in one voxel of a turned and moved grid: that voxel's world centre; 0 everywhere: zeros.
    const Eigen::Matrix4d placed = Testing::placement(30, Eigen::Vector3d(1, 1, 2), Eigen::Vector3d(180, -240, 12));
    const Eigen::Vector3i dims(5, 4, 3);
    const auto one = weightOn(dims, Eigen::Vector3d(1.5, 1, 2), placed, [](std::size_t i) { return i == 37 ? 1 : 0; });
    const Eigen::Vector3d centre = Testing::voxelCentre(*one, Eigen::Vector3i(2, 3, 1));
    EXPECT_LT((coordinateSums(*one) - Eigen::Vector4d(centre[0], centre[1], centre[2], 1.0)).norm(), 1e-12);
    EXPECT_EQ(coordinateSums(*constantWeight(dims, 0.0, placed)), vector(Eigen::Vector4d::Zero()));
}

TEST(AffineFieldMomentsTest, ATranslationAddsItTimesTheTotalWeight)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    std::vector<double> values(6 * 5 * 4);
    for (double& v : values)
        v = draw(generator);
    const Eigen::Matrix4d turned = Testing::placement(40, Eigen::Vector3d(0, 1, 1), Eigen::Vector3d::Zero());
    const Eigen::Vector3d t(12.5, -300, 7);
    const auto at = [&](const Eigen::Matrix4d& m) {
        return coordinateSums(*weightOn(Eigen::Vector3i(6, 5, 4), Eigen::Vector3d(1, 2, 1.5), m,
                                        [&](std::size_t i) { return float(values[i]); }));
    };
    const Eigen::VectorXd base = at(turned);
    const Eigen::VectorXd moved = at(Testing::translation(t) * turned);
    EXPECT_EQ(moved[3], base[3]);
    EXPECT_LT((moved.head<3>() - base.head<3>() - t * base[3]).norm(), 1e-9 * t.norm() * base[3]);
}

TEST(AffineFieldMomentsTest, TheHomogeneousChannelIsTheConstantGiven)
{
    const auto w = weightOn(Eigen::Vector3i(3, 4, 2), Eigen::Vector3d(1, 1, 2),
                            Testing::translation(Eigen::Vector3d(1, 2, 3)), [](std::size_t i) { return 0.5 + 0.25 * double(i % 3); });
    const FieldCoordinates coordinates = fieldCoordinates(*w);
    const Eigen::VectorXd withOne = onCpu([&] { return weightedCoordinateSums(coordinates, momentImageLeaf(*w)); });
    const Eigen::VectorXd withOther =
        onCpu([&] { return (combineChannels(coordinates, 2.5) * broadcast(momentImageLeaf(*w), 4)).sum(); });
    ASSERT_EQ(withOther.size(), 4);
    EXPECT_EQ(withOther.head<3>(), withOne.head<3>());
    EXPECT_EQ(withOther[3], 2.5 * withOne[3]);
}

TEST(AffineFieldMomentsTest, StrategiesAndResultPixelTypesOfTheTrees)
{
    const Eigen::Vector3i dims(4, 3, 2);
    const auto floats = constantWeight(dims, 1.0);
    const auto doubles = weightOn(dims, unitSpacing, identity, [](std::size_t) { return 1.0; }, PixelType::Double);
    const auto field = placedImage(PixelType::Float, dims, 3, unitSpacing, identity, [](std::size_t) { return 0.0; });
    const FieldCoordinates p = fieldCoordinates(*field);
    const MomentImageLeaf u = momentImageLeaf(*field);
    for (const auto& [weight, strategy] : {std::pair{floats, DeviceStrategy::FollowData}, std::pair{doubles, DeviceStrategy::CpuOnly}})
    {
        const MomentImageLeaf w = momentImageLeaf(*weight);
        EXPECT_EQ(weightedCoordinateSumsExpression(p, w).deviceStrategy(), strategy);
        EXPECT_EQ(weightedSquaredCoordinateSumsExpression(p, w).deviceStrategy(), strategy);
        EXPECT_EQ(weightedCrossProductSumsExpression(p, w).deviceStrategy(), strategy);
        EXPECT_EQ(weightedDisplacementCoordinateSumsExpression(p, u, w, 0).deviceStrategy(), strategy);
    }
    const MomentImageLeaf w = momentImageLeaf(*floats);
    EXPECT_EQ(weightedCoordinateSumsExpression(p, w).numImgs(), 1);
    // Products of coordinates are double; the displacement's products keep its pixel type.
    EXPECT_EQ(weightedCoordinateSumsExpression(p, w).imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ(weightedSquaredCoordinateSumsExpression(p, w).imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ(weightedCrossProductSumsExpression(p, w).imgDesc().pixelType, PixelType::Double);
    const auto displacement = weightedDisplacementCoordinateSumsExpression(p, u, w, 2);
    EXPECT_EQ(displacement.imgDesc().pixelType, PixelType::Float);
    EXPECT_EQ(displacement.left().imgDesc().pixelType, PixelType::Float);
    EXPECT_EQ(displacement.imgDesc().channels, 4);
}

TEST(AffineFieldMomentsTest, SquaredCoordinateSumsReadTheWeightsChannelZeroThroughItsMapping)
{
    // 4 × 3 × 2 voxels of (1, 2, 3) mm: Σx² = 5·6, Σy² = 8·8, Σz² = 4.5·12.
    const Eigen::Vector3i dims(4, 3, 2);
    const Eigen::Vector3d spacing(1, 2, 3);
    const Eigen::VectorXd expected = vector(Eigen::Vector3d(30, 64, 54));
    EXPECT_EQ(squaredSums(*constantWeight(dims, 1.0, identity, spacing)), expected);
    EXPECT_EQ(squaredSums(*constantWeight(dims, 0.0, identity, spacing)), vector(Eigen::Vector3d::Zero()));

    // Stored 6 with shift 0.5 and scale 4 reads 6 / 4 − 0.5 = 1.
    ImageDescriptor mapped(PixelType::UnsignedByte, dims, 1);
    mapped.spacing = spacing;
    mapped.shift = 0.5;
    mapped.scale = 4.0;
    EXPECT_EQ(squaredSums(*Testing::filledImage(mapped, 6.0)), expected);

    // Channels 1 and 2 of a three-channel weight are not read.
    const auto three = placedImage(PixelType::Float, dims, 3, spacing, identity,
                                   [](std::size_t i) { return i % 3 == 0 ? 1.0 : 5.0; });
    EXPECT_EQ(squaredSums(*three), expected);
}

TEST(AffineFieldMomentsTest, CrossProductSumsComeInTheOrderXyYzZx)
{
    EXPECT_EQ(crossSums(*constantWeight(Eigen::Vector3i::Ones(), 2.0, Testing::translation(Eigen::Vector3d(10, 20, 30)))),
              vector(Eigen::Vector3d(400, 1200, 600)));
    EXPECT_EQ(crossSums(*constantWeight(Eigen::Vector3i::Ones(), 1.0, Testing::translation(Eigen::Vector3d(1, 2, 3)))),
              vector(Eigen::Vector3d(2, 6, 3)));

    // Voxel centres (±0.5, ±0.5, 0).
    const Eigen::Vector3i square(2, 2, 1);
    EXPECT_EQ(crossSums(*weightOn(square, unitSpacing, identity, [](std::size_t i) { return i == 3 ? 1 : 0; })),
              vector(Eigen::Vector3d(0.25, 0, 0)));
    EXPECT_EQ(crossSums(*constantWeight(square, 1.0)), vector(Eigen::Vector3d::Zero()));

    // 3e9 does not fit a signed 32-bit integer: it still counts as positive.
    const auto large = weightOn(Eigen::Vector3i::Ones(), unitSpacing, Testing::translation(Eigen::Vector3d(1, 2, 3)),
                                [](std::size_t) { return 3e9; }, PixelType::UnsignedInt);
    EXPECT_EQ(crossSums(*large), vector(Eigen::Vector3d(6e9, 18e9, 9e9)));
}

TEST(AffineFieldMomentsTest, DisplacementCoordinateSumsPerComponent)
{
    const auto one = placedImage(PixelType::Float, Eigen::Vector3i::Ones(), 3, unitSpacing,
                                 Testing::translation(Eigen::Vector3d(10, 20, 30)),
                                 [](std::size_t i) { return double(i + 1); });
    const auto two = constantWeight(Eigen::Vector3i::Ones(), 2.0, Testing::translation(Eigen::Vector3d(10, 20, 30)));
    EXPECT_EQ(displacementSums(*one, *two, 1), vector(Eigen::Vector4d(40, 80, 120, 4)));
    EXPECT_EQ(displacementSums(*one, *two, 0), vector(Eigen::Vector4d(20, 40, 60, 2)));

    // Centres (−0.5, 0, 0) and (0.5, 0, 0), u_0 = 1 and 3.
    const auto pair = placedImage(PixelType::Float, Eigen::Vector3i(2, 1, 1), 3, unitSpacing, identity,
                                  [](std::size_t i) { return i == 0 ? 1.0 : i == 3 ? 3.0 : 0.0; });
    EXPECT_EQ(displacementSums(*pair, *constantWeight(Eigen::Vector3i(2, 1, 1), 1.0), 0),
              vector(Eigen::Vector4d(1, 0, 0, 4)));

    // A constant displacement d: d_j times the coordinate sums.
    const Eigen::Vector3i dims(5, 4, 3);
    const Eigen::Matrix4d placed = Testing::placement(25, Eigen::Vector3d(3, 1, 2), Eigen::Vector3d(-50, 70, 300));
    const Eigen::Vector3d d(0.5, -2.25, 4);
    const auto constant = placedImage(PixelType::Float, dims, 3, Eigen::Vector3d(1, 1.5, 2), placed,
                                      [&](std::size_t i) { return d[int(i % 3)]; });
    const auto w = weightOn(dims, Eigen::Vector3d(1, 1.5, 2), placed, [](std::size_t i) { return 0.1 * double(i % 7); });
    const Eigen::VectorXd s1 = coordinateSums(*w);
    for (unsigned long j = 0; j < 3; ++j)
    {
        const Eigen::VectorXd s = displacementSums(*constant, *w, j);
        ASSERT_EQ(s.size(), 4);
        EXPECT_LT((s - d[int(j)] * s1).norm(), 1e-12 * s1.norm() * std::abs(d[int(j)])) << j;
    }
}

TEST(AffineFieldMomentsTest, MomentsComeWholeOrNotAtAll)
{
    const Eigen::Vector3i dims(4, 3, 2);
    const auto field = placedImage(PixelType::Float, dims, 3, unitSpacing, identity, [](std::size_t i) { return double(i % 5); });
    const auto moments = onCpu([&] { return affineFieldMoments(*field, *constantWeight(dims, 1.0)); });
    ASSERT_TRUE(moments);
    EXPECT_EQ(moments->coordinateSums, coordinateSums(*constantWeight(dims, 1.0)));
    EXPECT_EQ(moments->squaredCoordinateSums, squaredSums(*constantWeight(dims, 1.0)));
    EXPECT_EQ(moments->crossProductSums, crossSums(*constantWeight(dims, 1.0)));
    for (unsigned long j = 0; j < 3; ++j)
        EXPECT_EQ(vector(moments->displacementCoordinateSums.row(int(j)).transpose()),
                  displacementSums(*field, *constantWeight(dims, 1.0), j));

    // A weight of another pixel type than the field, a weight off the field's grid, a field of
    // two channels: a sum comes back incomplete, and the moments are none, on either device.
    const auto doubles = weightOn(dims, unitSpacing, identity, [](std::size_t) { return 1.0; }, PixelType::Double);
    ScopedLogCapture log;
    EXPECT_EQ(displacementSums(*field, *doubles, 0).size(), 0);
    EXPECT_FALSE(affineFieldMoments(*field, *doubles));
    EXPECT_FALSE(onCpu([&] { return affineFieldMoments(*field, *doubles); }));
    EXPECT_FALSE(affineFieldMoments(*field, *constantWeight(Eigen::Vector3i(4, 3, 1), 1.0)));
    const auto flat = placedImage(PixelType::Float, dims, 2, unitSpacing, identity, [](std::size_t) { return 1.0; });
    EXPECT_FALSE(affineFieldMoments(*flat, *constantWeight(dims, 1.0)));
    EXPECT_FALSE(log.messages(Log::Warning).empty());
}

namespace
{
// The refinement's affine fit from the moments: row j of the map solves the moment matrix
// against Σ w·u_j·p.
Eigen::Matrix<double, 3, 4> fitFromMoments(const AffineFieldMoments& m)
{
    const Eigen::Vector4d& s = m.coordinateSums;
    const Eigen::Vector3d& sq = m.squaredCoordinateSums;
    const Eigen::Vector3d& c = m.crossProductSums;
    Eigen::Matrix4d moment;
    moment << sq[0], c[0], c[2], s[0],    //
        c[0], sq[1], c[1], s[1],          //
        c[2], c[1], sq[2], s[2],          //
        s[0], s[1], s[2], s[3];
    const Eigen::FullPivLU<Eigen::Matrix4d> lu(moment);
    Eigen::Matrix<double, 3, 4> rows;
    for (int j = 0; j < 3; ++j)
        rows.row(j) = lu.solve(m.displacementCoordinateSums.row(j).transpose()).transpose();
    return rows;
}

// U = L·p + t on a 40 × 36 × 32 float field turned by 30° and lying 300 mm from the origin;
// the weight is the crop weight of a sphere's distance image on a crop grid of its own,
// carried onto the field's grid. The fitted map must give L·p + t at every voxel.
double largestFitError()
{
    const Eigen::Vector3i dims(40, 36, 32);
    const Eigen::Vector3d spacing(1.2, 1.1, 1.3);
    const Eigen::Matrix4d toWorld = Testing::placement(30, Eigen::Vector3d(1, 1, 0.5), Eigen::Vector3d(180, -240, 0));
    Eigen::Matrix3d L;
    L << 0.01, -0.02, 0.005, 0.015, 0.02, -0.01, -0.005, 0.01, 0.03;
    const Eigen::Vector3d t(1.5, -2.0, 0.7);
    ImageDescriptor fd(PixelType::Float, dims, 3);
    fd.spacing = spacing;
    const ImageDescriptorWorld fieldGrid(fd, toWorld);
    const Eigen::Matrix4d voxelToWorld = fieldGrid.pixelToWorldMatrix();
    const auto world = [&](std::size_t voxel) {
        const Eigen::Vector4d v(double(voxel % 40), double(voxel / 40 % 36), double(voxel / 1440), 1.0);
        return (voxelToWorld * v).head<3>().eval();
    };
    const auto field = placedImage(PixelType::Float, dims, 3, spacing, toWorld,
                                   [&](std::size_t i) { return (L * world(i / 3) + t)[int(i % 3)]; });

    // The crop: 30³ voxels of 1.5 mm, turned otherwise, around a sphere of 10 mm near the
    // field's centre; its distances become the crop weight (margin 2 mm, decay 20 mm).
    const Eigen::Vector3d centre = toWorld.block<3, 1>(0, 3) + Eigen::Vector3d(3, -2, 1);
    const Eigen::Matrix4d cropToWorld = Testing::placement(-50, Eigen::Vector3d(2, -1, 3), centre + Eigen::Vector3d(1, 1, -2));
    ImageDescriptor cd(PixelType::Float, Eigen::Vector3i::Constant(30), 1);
    cd.spacing = Eigen::Vector3d::Constant(1.5);
    const Eigen::Matrix4d cropVoxelToWorld = ImageDescriptorWorld(cd, cropToWorld).pixelToWorldMatrix();
    const auto crop = placedImage(PixelType::Float, cd.dimensions(), 1, cd.spacing, cropToWorld, [&](std::size_t i) {
        const Eigen::Vector4d v(double(i % 30), double(i / 30 % 30), double(i / 900), 1.0);
        return ((cropVoxelToWorld * v).head<3>() - centre).norm() - 10.0;
    });
    assignCropWeight(*crop, 2.0, 20.0);
    const std::unique_ptr<SharedImage> weight = fieldGridWeight(*crop, *field);

    const std::optional<AffineFieldMoments> moments = affineFieldMoments(*field, *weight);
    if (!moments)
        return INFINITY;
    const Eigen::Matrix<double, 3, 4> fit = fitFromMoments(*moments);
    double largest = 0.0;
    for (std::size_t voxel = 0; voxel < std::size_t(dims.prod()); ++voxel)
    {
        const Eigen::Vector3d p = world(voxel);
        largest = std::max(largest, (fit * p.homogeneous() - (L * p + t)).norm());
    }
    return largest;
}
}    // namespace

TEST(AffineFieldMomentsTest, AnAffineFieldIsReproducedFromTheMomentsOfACarriedCropWeight)
{
    EXPECT_LT(onCpu(largestFitError), 1e-6);
    // On this thread the GPU weights and sums in single precision, when OpenGL is on.
    EXPECT_LT(largestFitError(), Testing::glAvailable() ? 1e-3 : 1e-6);
}
