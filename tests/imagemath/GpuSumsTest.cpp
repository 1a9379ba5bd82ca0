// Sums over all voxels by the host's GPU reduction agree with the CPU path on random 16³
// images of every pixel type the GPU reads (within 1e-5 of Σ|v| per channel), for the trees
// the refinement and the centre of mass sum and for the select, exp and broadcast nodes; the
// GPU declines what it must, leaving the result untouched, and sum() does no CPU work once it
// succeeded. A sum has no target: its leaves' images decide where a tree that follows its data
// is summed, so the images compared here have GPU copies.
#include "tests/imagemath/CountingLeaf.h"
#include "tests/imagemath/DataPlacement.h"
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/Uncompilable.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"
#include "imagemath/SelectTpl.h"
#include "imagemath/UnaryOpTpl.h"
#include "imagemath/VoxelValues.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/imagemath/GlExpressionSum.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::comparisonGrid;

namespace
{
// sum() on a thread without OpenGL: the CPU path.
template <class E>
Eigen::VectorXd cpuSum(const E& expr)
{
    Eigen::VectorXd result;
    std::thread([&] { result = expr.sum(); }).join();
    return result;
}

// The sums of the CPU path's values of `expr` in element type T: its typed form evaluated a
// voxel at a time, added in voxel order on this thread (the reduction loop itself, with its
// OpenMP team and its unrolled channel counts, is tested with the loop; a plain loop keeps
// this reference cheap to compile for every tree and element type).
template <class T, class E>
Eigen::VectorXd typedCpuSum(const E& expr)
{
    const auto typed = expr.template convertToMemImgExpr<T>();
    const ImageDescriptor d = expr.imgDesc();
    if (!typed.readableFor(d) || d.channels > internal::maxVoxelChannels)
    {
        ADD_FAILURE() << "the reference sums only trees read on their own grid, of few channels";
        return {};
    }
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(d.channels);
    internal::VoxelValues values{};
    std::size_t voxel = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x, ++voxel)
            {
                typed.template evalVoxel<0>(voxel, Eigen::Vector4i(x, y, z, 0), d.channels, values.data());
                for (int c = 0; c < d.channels; ++c)
                    sums[c] += values[std::size_t(c)];
            }
    return sums;
}

// Sums `expr` on the GPU (the host's reduction behind reduceGl) and compares with the CPU
// path in element type T, within 1e-5 of Σ|v| per channel (Σ|v| from the GPU too). The GPU
// must take the tree exactly when OpenGL is on, and give the same bits when run again.
template <class T, class E>
void expectGpuSumAgreesWithCpu(const E& expr)
{
    Eigen::VectorXd gpu;
    const bool onGpu = internal::GlExpressionSum::sum(expr, gpu);
    EXPECT_EQ(onGpu, Testing::glAvailable());
    const Eigen::VectorXd cpu = typedCpuSum<T>(expr);
    ASSERT_EQ(cpu.size(), expr.imgDesc().channels);
    if (!onGpu)
        return;
    Eigen::VectorXd magnitude;
    ASSERT_TRUE(internal::GlExpressionSum::sum(abs(expr), magnitude));
    ASSERT_EQ(gpu.size(), cpu.size());
    for (int c = 0; c < cpu.size(); ++c)
        EXPECT_NEAR(gpu[c], cpu[c], 1e-5 * magnitude[c]) << "channel " << c;
    Eigen::VectorXd again;
    ASSERT_TRUE(internal::GlExpressionSum::sum(expr, again));
    EXPECT_EQ(again, gpu);
}

// Calls f.template operator()<T>(type) for the pixel types of images that the GPU reads (the
// others make trees of strategy 0).
template <class F>
void forEachGpuElementType(F&& f)
{
    Testing::forEachPixelType<char, unsigned char, short, unsigned short, float>(f);
}

// An image on the 16³ grid, turned and moved in the world, with spacing.
std::shared_ptr<SharedImage> placedImage(PixelType type, int channels, double low, double high, unsigned seed)
{
    ImageDescriptor d(type, comparisonGrid, channels);
    d.spacing = Eigen::Vector3d(0.8, 0.9, 1.1);
    auto image = Testing::withGpuCopy(Testing::randomImage(d, low, high, seed));
    const Eigen::Affine3d toWorld =
        Eigen::Translation3d(30, -20, 15) * Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 3).normalized());
    image->setMatrixToWorld(toWorld.matrix());
    return image;
}
}    // namespace

TEST(GpuSumsTest, ImagesAndTheRefinementsWeightedSumsAgree)
{
    forEachGpuElementType([&]<class T>(PixelType type) {
        const auto a = Testing::withGpuCopy(Testing::randomImage(type, comparisonGrid, 3, 0, 90, 41));
        const auto w = placedImage(type, 1, 0, 50, 42);
        const Array<SharedImage> W(*w);
        const auto P = makeCoordinates(*w, CoordinateType::World);
        expectGpuSumAgreesWithCpu<T>(Array<SharedImage>(*a));
        expectGpuSumAgreesWithCpu<T>(combineChannels(P, 1.0) * broadcast(W, 4));
        expectGpuSumAgreesWithCpu<T>((P * P) * broadcast(W, 3));
        expectGpuSumAgreesWithCpu<T>((P * internal::ChannelSwizzleViewTpl(P, {1, 2, 0})) * broadcast(W, 3));
        expectGpuSumAgreesWithCpu<T>((broadcast(internal::ChannelSwizzleViewTpl(Array<SharedImage>(*a), {1}), 4) *
                                      combineChannels(P, 1.0)) *
                                     broadcast(W, 4));
    });
}

TEST(GpuSumsTest, SelectExpAndBroadcastSumsAgree)
{
    forEachGpuElementType([&]<class T>(PixelType type) {
        const auto a = Testing::withGpuCopy(Testing::randomImage(type, comparisonGrid, 1, 0, 50, 43));
        const auto b = Testing::withGpuCopy(Testing::randomImage(type, comparisonGrid, 3, 0, 50, 44));
        const Array<SharedImage> A(*a);
        const Array<SharedImage> B(*b);
        expectGpuSumAgreesWithCpu<T>(select(A > 20.0, B, broadcast(A, 3) * 2.0));
        expectGpuSumAgreesWithCpu<T>(exp(B * -0.1) + exp(broadcast(A, 3) * 0.05));
        expectGpuSumAgreesWithCpu<T>(broadcast(A, 4) - 25.0);
    });
}

TEST(GpuSumsTest, TreesOverImagesOfWideElementsAreLeftToTheCpu)
{
    for (PixelType type : {PixelType::Int, PixelType::UnsignedInt, PixelType::Double})
    {
        const auto a = Testing::withGpuCopy(Testing::randomImage(type, comparisonGrid, 1, 0, 50, 48));
        Eigen::VectorXd result = Eigen::VectorXd::Constant(1, 7.0);
        EXPECT_FALSE(internal::GlExpressionSum::sum(Array<SharedImage>(*a) * 2.0, result)) << int(type);
        EXPECT_EQ(result, Eigen::VectorXd::Constant(1, 7.0));
    }
}

TEST(GpuSumsTest, AGridThatWorkGroupsOverhangIsSummedOnce)
{
    // 17 × 13 × 6 voxels: the groups at the far edges hold voxels beyond the grid.
    const auto a =
        Testing::withGpuCopy(Testing::randomImage(PixelType::Float, Eigen::Vector3i(17, 13, 6), 2, -40, 40, 45, false));
    expectGpuSumAgreesWithCpu<float>(Array<SharedImage>(*a));
    const auto ones = Testing::filledImage(ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(17, 13, 6), 1), 1.0);
    EXPECT_EQ(Array<SharedImage>(*ones).sum(), Eigen::VectorXd::Constant(1, 17 * 13 * 6));
}

TEST(GpuSumsTest, NoCpuWorkAfterTheGpuSummed)
{
    // A leaf that the GPU evaluates as (1, 0.5) in every voxel; the CPU reads i at element i.
    const TestImages::CountingLeaf leaf(ImageDescriptor(PixelType::Float, Eigen::Vector3i(8, 8, 8), 2),
                                        "vec2(1.0, 0.5)");
    const Eigen::VectorXd sums = leaf.sum();
    if (Testing::glAvailable())
    {
        EXPECT_EQ(sums, Eigen::Vector2d(512.0, 256.0));
        EXPECT_EQ(leaf.counts().voxels + leaf.counts().elements, 0);
    }
    else
    {
        EXPECT_EQ(sums, Eigen::Vector2d(2.0 * 511 * 512 / 2, 2.0 * 511 * 512 / 2 + 512));
        EXPECT_EQ(leaf.counts().voxels, 512);
    }
}

TEST(GpuSumsTest, EachDeclineLeavesTheResultUntouchedAndTheSumToTheCpu)
{
    const auto a = Testing::withGpuCopy(Testing::randomImage(PixelType::Float, comparisonGrid, 3, 0, 10, 46));
    const auto b = Testing::randomImage(PixelType::Float, comparisonGrid, 2, 0, 10, 47);
    const Array<SharedImage> A(*a);
    const Eigen::VectorXd untouched = Eigen::VectorXd::Constant(1, 7.0);
    const auto declines = [&](const auto& expr) {
        const internal::ReductionWrapperTpl<ImgOps::add, std::remove_cvref_t<decltype(expr)>> wrapper(
            expr, ImgOps::add(), Selection());
        Eigen::VectorXd result = untouched;
        EXPECT_FALSE(wrapper.reduceGl(result, nullptr));
        EXPECT_EQ(result, untouched);
        const Eigen::VectorXd cpu = cpuSum(expr);
        EXPECT_EQ(expr.sum(), cpu);
        EXPECT_EQ(cpu.size(), expr.imgDesc().channels);
    };
    declines(internal::DeviceStrategyWrapperTpl(A * 2.0, DeviceStrategy::CpuOnly));
    // Five channels: more than a GPU value holds.
    declines(combineChannels(A, Array<SharedImage>(*b)));
    // Another thread has no OpenGL.
    std::thread([&] { declines(A + 1.0); }).join();

    // A text that does not compile: reported once, declined, summed on the CPU; no OpenGL error
    // reaches the next sum, which the GPU takes.
    {
        ScopedLogCapture log;
        declines(Testing::Uncompilable(A * 2.0));
        EXPECT_EQ(log.messages(Log::Error).size(), Testing::glAvailable() ? 1u : 0u);
    }
    expectGpuSumAgreesWithCpu<float>(A * 2.0);
}

TEST(GpuSumsTest, ATreeThatFollowsItsDataIsSummedWhereItsLeavesImagesLie)
{
    // Σ (v · 1e−8 + 1) − 1 over four voxels of 5 tells the devices apart: the CPU keeps
    // 4 · 5e−8, the GPU computes each voxel in single precision, where 1 + 5e−8 rounds to 1.
    // Per strategy, the GPU sums the tree where the device rule sends it, by where its leaf's
    // image lies.
    Testing::forEachStrategyAndPlacement([](DeviceStrategy strategy, const Testing::DataPlacement& placement, bool sent) {
        auto fives = placement.place(Testing::filledImage(ImageDescriptor(PixelType::Float, Eigen::Vector3i(4, 1, 1), 1), 5.0));
        const Eigen::VectorXd sum =
            internal::DeviceStrategyWrapperTpl(Array<SharedImage>(*fives) * 1e-8 + 1.0 - 1.0, strategy).sum();
        ASSERT_EQ(sum.size(), 1);
        EXPECT_NEAR(sum[0], sent && Testing::glAvailable() ? 0.0 : 2e-7, 1e-13);
    });
}
