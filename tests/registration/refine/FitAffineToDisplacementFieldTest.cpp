// The affine approximation of a displacement field: an affine field is reproduced at every
// voxel of a turned grid far from the origin, whatever the weights, on the CPU path and on the
// GPU's; weights that do not span three dimensions, or images off each other's grid, give no
// fit rather than a non-finite or huge one.
#include "registration/refine/FitAffineToDisplacementField.h"

#include "platform/core/ScopedLogCapture.h"
#include "tests/imagemath/FieldGrids.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace Revududu;
using Revududu::detail::fitAffineToDisplacementField;
using Testing::onCpu;
using Testing::placedImage;

namespace
{
const Eigen::Vector3i dims(18, 16, 14);
const Eigen::Vector3d spacing(1.2, 1.1, 1.3);
// Turned by 30° and lying 300 mm from the origin.
const Eigen::Matrix4d toWorld = Testing::placement(30, Eigen::Vector3d(1, 1, 0.5), Eigen::Vector3d(180, -240, 0));

Eigen::Vector3d voxelCentre(std::size_t voxel)
{
    ImageDescriptor d(PixelType::Float, dims, 3);
    d.spacing = spacing;
    const Eigen::Vector4d v(double(voxel % 18), double(voxel / 18 % 16), double(voxel / (18 * 16)), 1.0);
    return (ImageDescriptorWorld(d, toWorld).pixelToWorldMatrix() * v).head<3>();
}

// u = L·p + t in world mm, stored as floats.
struct AffineField
{
    Eigen::Matrix3d L;
    Eigen::Vector3d t{1.5, -2.0, 0.7};
    std::shared_ptr<SharedImage> image;

    AffineField()
    {
        L << 0.01, -0.02, 0.005, 0.015, 0.02, -0.01, -0.005, 0.01, 0.03;
        image = placedImage(PixelType::Float, dims, 3, spacing, toWorld,
                            [this](std::size_t i) { return (L * voxelCentre(i / 3) + t)[int(i % 3)]; });
    }
    Eigen::Vector3d displaced(const Eigen::Vector3d& p) const { return p + L * p + t; }
};

std::shared_ptr<SharedImage> weight(const std::function<double(std::size_t)>& value)
{
    return placedImage(PixelType::Float, dims, 1, spacing, toWorld, value);
}

// The largest distance between A·p and p + u(p) over the field's voxels.
double largestError(const Eigen::Matrix4d& fit, const AffineField& field)
{
    double largest = 0.0;
    for (std::size_t voxel = 0; voxel < std::size_t(dims.prod()); ++voxel)
    {
        const Eigen::Vector3d p = voxelCentre(voxel);
        largest = std::max(largest, ((fit * p.homogeneous()).head<3>() - field.displaced(p)).norm());
    }
    return largest;
}
}    // namespace

TEST(FitAffineToDisplacementField, ReproducesAnAffineFieldWhateverThePositiveWeights)
{
    const AffineField field;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> positive(0.05, 3.0);
    std::vector<double> values(std::size_t(dims.prod()));
    for (double& v : values)
        v = positive(random);
    const auto w = weight([&](std::size_t i) { return values[i]; });

    const auto cpu = onCpu([&] { return fitAffineToDisplacementField(*field.image, *w); });
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->row(3), Eigen::RowVector4d(0, 0, 0, 1));
    EXPECT_LE(largestError(*cpu, field), 1e-5);
    // The GPU sums in single precision; about the grid's centre that still holds the field.
    const auto here = fitAffineToDisplacementField(*field.image, *w);
    ASSERT_TRUE(here);
    EXPECT_LE(largestError(*here, field), Testing::glAvailable() ? 1e-4 : 1e-5);

    // Two neighbouring slices are thin, but a volume: they still give the whole field.
    const auto slab = weight([](std::size_t i) { return i / (18 * 16) == 5 || i / (18 * 16) == 6 ? 1.0 : 0.0; });
    const auto thin = onCpu([&] { return fitAffineToDisplacementField(*field.image, *slab); });
    ASSERT_TRUE(thin);
    EXPECT_LE(largestError(*thin, field), 1e-4);
}

TEST(FitAffineToDisplacementField, WeightsThatSpanNoVolumeGiveNoFit)
{
    const AffineField field;
    const auto plane = [](std::size_t i) { return i / (18 * 16) == 5 ? 1.0 : 0.0; };
    const auto line = [](std::size_t i) { return i % 18 == 3 && i / 18 % 16 == 7 ? 2.0 : 0.0; };
    const auto tiltedPlane = [](std::size_t i) {
        const long x = long(i % 18), y = long(i / 18 % 16), z = long(i / (18 * 16));
        return x + y == z + 8 ? 1.0 : 0.0;
    };
    const struct
    {
        const char* name;
        std::function<double(std::size_t)> value;
    } cases[] = {
        {"zero", [](std::size_t) { return 0.0; }},
        {"negative total", [](std::size_t) { return -1.0; }},
        {"one voxel", [](std::size_t i) { return i == 1000 ? 1.0 : 0.0; }},
        {"one line", line},
        {"one slice", plane},
        {"one oblique plane", tiltedPlane},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto w = weight(c.value);
        EXPECT_FALSE(onCpu([&] { return fitAffineToDisplacementField(*field.image, *w); }));
        EXPECT_FALSE(fitAffineToDisplacementField(*field.image, *w));
    }
}

TEST(FitAffineToDisplacementField, AWeightOffTheFieldsGridGivesNoFit)
{
    const AffineField field;
    const auto elsewhere = placedImage(PixelType::Float, Eigen::Vector3i(18, 16, 13), 1, spacing, toWorld,
                                       [](std::size_t) { return 1.0; });
    ScopedLogCapture log;
    EXPECT_FALSE(onCpu([&] { return fitAffineToDisplacementField(*field.image, *elsewhere); }));
}
