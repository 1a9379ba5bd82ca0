// The blended warp's expressions as GLSL, and on the GPU evaluator against the CPU path: on
// grids where every voxel of the weight sum lies on a whole voxel of each weight (so that the
// GPU's linear filtering reads that voxel, as the CPU's nearest voxel does) and where part of
// the sum lies outside the weight (0 on both devices).
#include "imagemath/BlendedWarping.h"

#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::expectGpuAgreesWithCpu;
using Testing::randomImage;

namespace
{
const Eigen::Vector3i warpGrid(16, 12, 10);

// A weight image of `dims` with positive values, spacing `spacing`, whose voxel k lies on the
// sum's voxel offset + k·spacing.
std::shared_ptr<SharedImage> weightOn(const Eigen::Vector3i& dims, double spacing, const Eigen::Vector3i& offset,
                                      unsigned seed)
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.spacing = Eigen::Vector3d::Constant(spacing);
    auto w = randomImage(d, 0.01, 8.0, seed, false);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // World of sum voxel v: v − grid/2 + 0.5; of weight voxel k: s·(k − dims/2 + 0.5) + t.
    toWorld.block<3, 1>(0, 3) = offset.cast<double>() - 0.5 * warpGrid.cast<double>() + Eigen::Vector3d::Constant(0.5) -
                                spacing * (Eigen::Vector3d::Constant(0.5) - 0.5 * dims.cast<double>());
    w->setMatrixToWorld(toWorld);
    return w;
}
}    // namespace

TEST(BlendedWarpingGpuTest, TheExpressionsReadAsGlsl)
{
    auto distance = Testing::filledImage(ImageDescriptor(PixelType::Float, warpGrid, 1), 0.0);
    const InverseDistanceWeight weight = inverseDistanceWeightExpression(*distance, 2.0, 3.0);
    EXPECT_EQ(weight.evalString(true),
              "(scalard0)/(pow((max(((texture(img0, texCoord).x)-(scalard1)), (scalard2))), (scalard3)))");
    std::string uniforms;
    weight.getUniformDefinitionList(uniforms, {}, "");
    EXPECT_EQ(uniforms, "uniform float scalard0;\nuniform sampler3D img0;\nuniform float scalard1;\n"
                        "uniform float scalard2;\nuniform float scalard3;\n");

    auto sum = Testing::filledImage(ImageDescriptor(PixelType::Float, warpGrid, 1), 0.0);
    auto w = weightOn(Eigen::Vector3i(4, 4, 4), 1.0, Eigen::Vector3i(2, 2, 2), 1);
    EXPECT_EQ(normalisedWeightExpression(*w, *sum).evalString(true),
              "((texture(img0, (resample0 * vec4(texCoord, 1.0)).xyz).x)/(texture(img1, texCoord).x)).xxx");
    EXPECT_EQ(weightSumIncrement(*sum, *w).evalString(true),
              "(texture(img0, texCoord).x)+(texture(img1, (resample0 * vec4(texCoord, 1.0)).xyz).x)");

    auto field = Testing::filledImage(ImageDescriptor(PixelType::Float, warpGrid, 3), 0.0);
    auto background = Testing::filledImage(ImageDescriptor(PixelType::Float, warpGrid, 3), 0.0);
    const auto step = Array<SharedImage>(*field) + backgroundShareExpression(*background, *sum, 0.000125);
    EXPECT_EQ(step.evalString(true), "(texture(img0, texCoord).xyz)+((texture(img1, texCoord).xyz)*"
                                     "(((scalard0)/(texture(img2, texCoord).x)).xxx))");
}

TEST(BlendedWarpingGpuTest, TheWeightAgrees)
{
    Testing::forEachPixelType<unsigned char, short, float>([&]<class T>(PixelType type) {
        ImageDescriptor d(type, warpGrid, 1);
        d.scale = 4.0;
        const auto distance = randomImage(d, 0, 40, 41);
        expectGpuAgreesWithCpu<T>(d, inverseDistanceWeightExpression(*distance, 2.0, 3.0));
        expectGpuAgreesWithCpu<T>(d, inverseDistanceWeightExpression(*distance, 0.5, 1.5));
    });
}

TEST(BlendedWarpingGpuTest, TheSumAndTheNormalisedWeightAgreeInsideAndOutsideTheWeightsGrid)
{
    const auto sum = randomImage(ImageDescriptor(PixelType::Float, warpGrid, 1), 0.5, 9.0, 42, false);
    // Partly outside the sum's grid, on whole voxels; then on every second voxel of a finer grid.
    const std::shared_ptr<SharedImage> weights[] = {
        weightOn(Eigen::Vector3i(7, 5, 6), 1.0, Eigen::Vector3i(12, -2, 3), 43),
        weightOn(Eigen::Vector3i(11, 9, 8), 0.5, Eigen::Vector3i(4, 5, 6), 44),
    };
    for (const auto& w : weights)
    {
        expectGpuAgreesWithCpu<float>(sum->descriptor(), weightSumIncrement(*sum, *w));
        ImageDescriptor three = sum->descriptor();
        three.channels = 3;
        expectGpuAgreesWithCpu<float>(three, normalisedWeightExpression(*w, *sum));
    }

    // Through the library's own steps, on each device: the same sum.
    auto onGpu = Testing::filledImage(sum->descriptorWorld(), 1.0);
    clearWeightSum(*onGpu);
    for (const auto& w : weights)
        addWeight(*onGpu, *w);
    addBackgroundWeight(*onGpu, 0.000125);
    auto onCpu = Testing::filledImage(sum->descriptorWorld(), 0.0);
    for (const auto& w : weights)
        Testing::assignOnCpu<float>(*onCpu, weightSumIncrement(*onCpu, *w));
    Testing::assignOnCpu<float>(*onCpu, Array<SharedImage>(*onCpu) + 0.000125);
    Testing::expectSameValues(*onGpu, *onCpu);
}

TEST(BlendedWarpingGpuTest, TheBackgroundStepAgrees)
{
    Testing::forEachPixelType<short, float>([&]<class T>(PixelType type) {
        const auto field = randomImage(ImageDescriptor(type, warpGrid, 3), -50, 50, 46);
        const auto background = randomImage(ImageDescriptor(type, warpGrid, 3), -50, 50, 47);
        const auto sum = randomImage(ImageDescriptor(type, warpGrid, 1), 1, 20, 48);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, warpGrid, 3),
                                  Array<SharedImage>(*field) + backgroundShareExpression(*background, *sum, 2.0));
    });
}
