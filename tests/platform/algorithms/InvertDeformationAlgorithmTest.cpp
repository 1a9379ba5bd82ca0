#include "platform/algorithms/InvertDeformationAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <utility>

using namespace Revududu;

namespace
{
// A field of n³ voxels of 2 mm centred on `centre`, with the vector `at(world)` at each voxel.
template <class VectorAt>
std::shared_ptr<GlDenseDeformation> fieldOf(int n, const Eigen::Vector3d& centre, const VectorAt& at)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(n), 3);
    d.spacing = Eigen::Vector3d::Constant(2.0);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = centre;
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(d, toWorld));
    SharedImage& image = field->displacementField();
    float* e = static_cast<TypedImage<float>*>(image.mem())->pointer();
    const Eigen::Matrix4d pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    for (int z = 0, v = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++v)
            {
                const Eigen::Vector3d u = at((pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>());
                for (int c = 0; c < 3; ++c)
                    e[3 * v + c] = float(u[c]);
            }
    return field;
}

// A smooth field of amplitude 3 mm and wavelength 60 mm on 48³ voxels of 2 mm centred on
// (1, -2, 3): it does not fold space (largest derivative 3·2π/60 ≈ 0.31).
std::shared_ptr<GlDenseDeformation> sineField()
{
    const double k = 2.0 * std::numbers::pi / 60.0;
    return fieldOf(48, {1, -2, 3}, [&](const Eigen::Vector3d& p) {
        return Eigen::Vector3d(3.0 * std::sin(k * p.y()), 3.0 * std::sin(k * p.z() + 0.5), 3.0 * std::sin(k * p.x() - 1.0));
    });
}

// A radial swelling about (4, -2, 6) on 40³ voxels of 2 mm centred on the origin: u = 1.5·r·e^(−|r|²/64)
// stretches space 2.5 times at its centre, where the plain iteration v ← −u(x + v) diverges, yet
// it never folds (the radial derivative 1 + 1.5·e^(−s)(1 − 2s), s = |r|²/64, stays above 0.3).
const Eigen::Vector3d swellingCentre(4, -2, 6);

std::shared_ptr<GlDenseDeformation> swellingField()
{
    return fieldOf(40, Eigen::Vector3d::Zero(), [](const Eigen::Vector3d& p) {
        const Eigen::Vector3d r = p - swellingCentre;
        return Eigen::Vector3d(1.5 * r * std::exp(-r.squaredNorm() / 64.0));
    });
}

SharedImageSet carrying(const std::shared_ptr<Deformation>& deformation)
{
    SharedImageSet set;
    set.add(std::make_shared<SharedImage>(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {2, 2, 2}, 1),
                                                               Eigen::Matrix4d::Identity())));
    set.setDeformation(deformation);
    return set;
}

// The residuals |u(x + v(x)) + v(x)| at the voxel centres x of the inverse, u read back through
// the forward field's own sampling: the largest, and how many reach `limit`.
struct Residuals
{
    double largest = 0.0;
    int atLeastLimit = 0;
};

Residuals residualsOver(const GlDenseDeformation& forward, const GlDenseDeformation& inverse, double limit = 1e-4)
{
    const SharedImage& image = inverse.displacementField();
    const ImageDescriptor d = image.descriptor();
    const float* v = static_cast<const TypedImage<float>*>(image.mem())->pointer();
    const Eigen::Matrix4d pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    Residuals r;
    for (int z = 0, i = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x, ++i)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                const Eigen::Vector3d vp(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
                const Eigen::Vector3d q = p + vp;
                const double residual = (forward.transformPoint(q) - q + vp).norm();
                r.largest = std::max(r.largest, residual);
                r.atLeastLimit += residual >= limit;
            }
    return r;
}
}    // namespace

// The sine field, and the swelling, where the plain iteration v ← −u(x + v) would diverge.
TEST(InvertDeformationAlgorithmTest, InvertsFieldsThatDoNotFoldOnTheirOwnGridsEverywhere)
{
    // Between voxel centres the inverse is interpolated: the swelling's inverse bends more there.
    const std::pair<std::shared_ptr<GlDenseDeformation>, double> cases[] = {{sineField(), 0.05}, {swellingField(), 0.2}};
    for (const auto& [forward, betweenCentres] : cases)
    {
        const SharedImageSet input = carrying(forward);
        InvertDeformationAlgorithm algorithm(input);
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_TRUE(log.messages(Log::Warning).empty());
        EXPECT_EQ(algorithm.status(), Algorithm::Success);
        const std::unique_ptr<GlDenseDeformation> inverse = algorithm.inverseDeformation();
        ASSERT_NE(inverse, nullptr);
        const SharedImage& grid = forward->displacementField();
        EXPECT_EQ(inverse->displacementField().descriptor().dimensions(), grid.descriptor().dimensions());
        EXPECT_TRUE(inverse->displacementField().matrixToWorld().isApprox(grid.matrixToWorld()));
        EXPECT_LT(algorithm.largestResidual(), algorithm.tolerance.value());
        // Up to the border, where the field is taken from the border voxels beyond the grid; the
        // float storage of the result bounds how close it can get.
        EXPECT_LT(residualsOver(*forward, *inverse).largest, 1e-3);
        // Following the inverse, then the field, returns a point to itself.
        for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, -20, 15), Eigen::Vector3d(-30, 5, 2)})
            EXPECT_LT((forward->transformPoint(inverse->transformPoint(p)) - p).norm(), betweenCentres) << p.transpose();
        EXPECT_EQ(algorithm.inverseDeformation(), nullptr) << "the inverse is handed over once";
    }
}

TEST(InvertDeformationAlgorithmTest, SolvesOnAReferenceGridWhenGivenOne)
{
    const std::shared_ptr<GlDenseDeformation> forward = sineField();
    const SharedImageSet input = carrying(forward);
    SharedImageSet reference;
    ImageDescriptor fine(PixelType::UnsignedByte, {30, 20, 10}, 1);
    fine.spacing = Eigen::Vector3d(1.5, 1.5, 3.0);
    reference.add(std::make_shared<SharedImage>(ImageDescriptorWorld(fine, Eigen::Matrix4d::Identity())));
    InvertDeformationAlgorithm algorithm(input, &reference);
    algorithm.compute();
    const std::unique_ptr<GlDenseDeformation> inverse = algorithm.inverseDeformation();
    ASSERT_NE(inverse, nullptr);
    const ImageDescriptor d = inverse->displacementField().descriptor();
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(30, 20, 10));
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.pixelType, PixelType::Float);
    EXPECT_LT(residualsOver(*forward, *inverse).largest, 1e-3);
}

TEST(InvertDeformationAlgorithmTest, TheWarningNamesHowManyVoxelsDidNotConvergeAndWhere)
{
    // One step leaves the voxels near the swelling's centre unsolved and solves those far away.
    const std::shared_ptr<GlDenseDeformation> forward = swellingField();
    const SharedImageSet input = carrying(forward);
    InvertDeformationAlgorithm algorithm(input);
    algorithm.maxIterations.setValue(1);
    ScopedLogCapture log;
    algorithm.compute();
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    const std::string text = log.messages(Log::Warning)[0].text;
    std::smatch m;
    const std::string number = "(-?[0-9.e+-]+)";
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("The inversion did not converge everywhere: largest residual " + number +
                                            " mm; ([0-9]+) of 64000 voxels did not converge, their centres between \\(" +
                                            number + ", " + number + ", " + number + "\\) and \\(" + number + ", " +
                                            number + ", " + number + "\\) mm")))
        << text;
    EXPECT_EQ(std::stod(m[1]), algorithm.largestResidual());
    const std::unique_ptr<GlDenseDeformation> inverse = algorithm.inverseDeformation();
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(std::stoi(m[2]), residualsOver(*forward, *inverse, algorithm.tolerance.value()).atLeastLimit);
    const Eigen::Vector3d low(std::stod(m[3]), std::stod(m[4]), std::stod(m[5]));
    const Eigen::Vector3d high(std::stod(m[6]), std::stod(m[7]), std::stod(m[8]));
    EXPECT_TRUE((low.array() < swellingCentre.array()).all() && (high.array() > swellingCentre.array()).all())
        << low.transpose() << " / " << high.transpose();
    EXPECT_GT(low.minCoeff(), -39.0) << "the far voxels converged";
    EXPECT_LT(high.maxCoeff(), 39.0) << text;
}

TEST(InvertDeformationAlgorithmTest, AnInputWithoutADenseFieldFails)
{
    struct Shift : Deformation
    {
        Eigen::Vector3d transformPoint(const Eigen::Vector3d& p) const override { return p; }
        std::unique_ptr<Deformation> clone() const override { return std::make_unique<Shift>(); }
    };
    // A field over a stored image of two channels, which is no displacement field.
    auto twoChannels = std::make_shared<GlDenseDeformation>(std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {4, 4, 4}, 2), Eigen::Matrix4d::Identity())));
    for (const std::shared_ptr<Deformation>& carried :
         {std::shared_ptr<Deformation>(), std::shared_ptr<Deformation>(std::make_shared<Shift>()),
          std::shared_ptr<Deformation>(twoChannels)})
    {
        ScopedLogCapture log;
        const SharedImageSet input = carrying(carried);
        InvertDeformationAlgorithm algorithm(input);
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_EQ(algorithm.inverseDeformation(), nullptr);
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
    ScopedLogCapture log;
    const SharedImageSet empty;
    InvertDeformationAlgorithm algorithm(empty);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Error);
}
