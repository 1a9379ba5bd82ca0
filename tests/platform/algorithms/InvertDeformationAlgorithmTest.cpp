#include "platform/algorithms/InvertDeformationAlgorithm.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Revududu;

namespace
{
// A smooth field of amplitude 3 mm and wavelength 60 mm on 48³ voxels of 2 mm centred on
// (1, -2, 3): it does not fold space (largest derivative 3·2π/60 ≈ 0.31).
std::shared_ptr<GlDenseDeformation> sineField()
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(48), 3);
    d.spacing = Eigen::Vector3d::Constant(2.0);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(1, -2, 3);
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(d, toWorld));
    SharedImage& image = field->displacementField();
    float* e = static_cast<TypedImage<float>*>(image.mem())->pointer();
    const Eigen::Matrix4d pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    const double k = 2.0 * std::numbers::pi / 60.0;
    for (int z = 0, v = 0; z < 48; ++z)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x, ++v)
            {
                const Eigen::Vector4d p = pixelToWorld * Eigen::Vector4d(x, y, z, 1);
                e[3 * v] = float(3.0 * std::sin(k * p.y()));
                e[3 * v + 1] = float(3.0 * std::sin(k * p.z() + 0.5));
                e[3 * v + 2] = float(3.0 * std::sin(k * p.x() - 1.0));
            }
    return field;
}

SharedImageSet carrying(const std::shared_ptr<Deformation>& deformation)
{
    SharedImageSet set;
    set.add(std::make_shared<SharedImage>(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {2, 2, 2}, 1),
                                                               Eigen::Matrix4d::Identity())));
    set.setDeformation(deformation);
    return set;
}

// The largest |u(x + v(x)) + v(x)| over the voxel centres of the inverse within `radius` mm of
// the field's centre, u read back through the forward field's own sampling.
double largestInsideResidual(const GlDenseDeformation& forward, const GlDenseDeformation& inverse, double radius)
{
    const SharedImage& image = inverse.displacementField();
    const ImageDescriptor d = image.descriptor();
    const float* v = static_cast<const TypedImage<float>*>(image.mem())->pointer();
    const Eigen::Matrix4d pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    double largest = 0.0;
    for (int z = 0, i = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x, ++i)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                if ((p - Eigen::Vector3d(1, -2, 3)).cwiseAbs().maxCoeff() > radius)
                    continue;
                const Eigen::Vector3d vp(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
                const Eigen::Vector3d q = p + vp;
                largest = std::max(largest, (forward.transformPoint(q) - q + vp).norm());
            }
    return largest;
}
}    // namespace

TEST(InvertDeformationAlgorithmTest, InvertsASmoothFieldOnItsOwnGrid)
{
    const std::shared_ptr<GlDenseDeformation> forward = sineField();
    const SharedImageSet input = carrying(forward);
    InvertDeformationAlgorithm algorithm(input);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    const std::unique_ptr<GlDenseDeformation> inverse = algorithm.inverseDeformation();
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(inverse->displacementField().descriptor().dimensions(), Eigen::Vector3i::Constant(48));
    EXPECT_TRUE(inverse->displacementField().matrixToWorld().isApprox(forward->displacementField().matrixToWorld()));
    EXPECT_LT(algorithm.largestResidual(), algorithm.tolerance.value());
    EXPECT_LT(largestInsideResidual(*forward, *inverse, 40.0), 0.05);
    // Following the inverse, then the field, returns a point to itself.
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, -20, 15), Eigen::Vector3d(-30, 5, 2)})
        EXPECT_LT((forward->transformPoint(inverse->transformPoint(p)) - p).norm(), 0.05) << p.transpose();
    EXPECT_EQ(algorithm.inverseDeformation(), nullptr) << "the inverse is handed over once";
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
    EXPECT_LT(largestInsideResidual(*forward, *inverse, 40.0), 0.05);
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
