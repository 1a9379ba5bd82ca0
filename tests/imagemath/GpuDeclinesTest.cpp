// When the host's GPU evaluator declines, the CPU path produces the result; a decline writes
// nothing and leaves no OpenGL error behind for later evaluations.
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/Uncompilable.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/gl/Context.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::comparisonGrid;

namespace
{
// Reads element i straight from the CPU-side memory. The cast is unchecked, so the image must hold
// a memory image of float elements with more than i of them.
float valueAt(const SharedImage& image, std::size_t i)
{
    return static_cast<const TypedImage<float>&>(*image.mem()).pointer()[i];
}
}    // namespace

TEST(GpuDeclinesTest, EachDeclineLeavesTheResultToTheCpuPath)
{
    const auto a = Testing::randomImage(PixelType::Float, comparisonGrid, 1, 0, 10, 31);
    const Array<SharedImage> A(*a);
    // Every device in this test evaluates the same tree, so one reference serves all the
    // comparisons. A voxel of 3 gives 3 · 2 + 1 = 7.
    const auto expected = A * 2.0 + 1.0;
    const auto reference = Testing::filledImage(a->descriptor(), 0.0);
    Testing::assignOnCpu<float>(*reference, expected);

    // Strategy CpuOnly.
    const auto cpuOnly = Testing::filledImage(a->descriptor(), 0.0);
    // The wrapper changes only where the tree may run, not its values, so the GPU has to decline
    // it even where OpenGL is available.
    const internal::DeviceStrategyWrapperTpl kept(expected, DeviceStrategy::CpuOnly);
    EXPECT_FALSE(Testing::assignOnGpu(*cpuOnly, kept));
    // A revision still at 0 shows that the declined attempt did not count as a write to the
    // target.
    EXPECT_EQ(cpuOnly->memRevision(), 0u);
    Array<SharedImage>{*cpuOnly} = kept;
    // No tolerance here: target and reference both come from the CPU path, so they have to match
    // exactly.
    Testing::expectSameValues(*cpuOnly, *reference, 0.0);

    // A text that does not compile: reported, declined, evaluated on the CPU.
    const auto broken = Testing::filledImage(a->descriptor(), 0.0);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(Testing::assignOnGpu(*broken, Testing::Uncompilable(expected)));
        // Counted before the assignment below, so this covers the explicit GPU attempt alone.
        // Without OpenGL nothing is compiled and nothing is reported.
        EXPECT_EQ(log.messages(Log::Error).size(), Testing::glAvailable() ? 1u : 0u);
        Array<SharedImage>{*broken} = Testing::Uncompilable(expected);
    }
    // Exactly one revision: the CPU assignment adds it, the failed GPU attempt adds none.
    EXPECT_EQ(broken->memRevision(), 1u);
    Testing::expectSameValues(*broken, *reference, 0.0);

    // No OpenGL error is left behind: the next tree evaluates on the GPU.
    const auto after = Testing::filledImage(a->descriptor(), 0.0);
    EXPECT_EQ(Testing::assignOnGpu(*after, expected), Testing::glAvailable());
    // A thread without a current context has no error state to check.
    if (GL::Context* context = GL::Context::current())
    {
        EXPECT_TRUE(context->checkErrors("after the declines"));
    }
    // After a decline this target still holds its initial zeros, so it is compared only when the
    // GPU wrote it.
    if (Testing::glAvailable())
        Testing::expectSameValues(*after, *reference);
}

TEST(GpuDeclinesTest, ATargetWithoutMemoryImageIsDeclinedAndLeftAlone)
{
    const auto a = Testing::randomImage(PixelType::Float, comparisonGrid, 1, 0, 10, 32);
    // A null memory image leaves the evaluator nowhere to store a result.
    SharedImage empty{std::shared_ptr<MemImage>()};
    EXPECT_FALSE(Testing::assignOnGpu(empty, Array<SharedImage>(*a) + 1.0));
    // The decline must not create a memory image on the way out either.
    EXPECT_FALSE(empty.mem());
    EXPECT_EQ(empty.memRevision(), 0u);
}

TEST(GpuDeclinesTest, OpenGlTurnedOffDeclinesEverything)
{
    if (Testing::glTurnedOn())
        GTEST_SKIP() << "the suite's run with RIVIZED_GL=0 checks this";
    EXPECT_EQ(GL::versionInfo(), Utils::Version(0, 0, 0));
    const auto a = Testing::randomImage(PixelType::Float, comparisonGrid, 1, 0, 10, 33);
    const auto out = Testing::filledImage(a->descriptor(), 0.0);
    // Even a strategy that asks for the GPU must be declined while OpenGL is off.
    const auto preferGpu = internal::DeviceStrategyWrapperTpl(Array<SharedImage>(*a) * 2.0 + 1.0, DeviceStrategy::PreferGpu);
    EXPECT_FALSE(Testing::assignOnGpu(*out, preferGpu));
    Array<SharedImage>{*out} = Array<SharedImage>(*a) * 2.0 + 1.0;
    EXPECT_EQ(valueAt(*out, 7), valueAt(*a, 7) * 2.0f + 1.0f);
}

TEST(GpuDeclinesTest, AnotherThreadIsDeclinedAndEvaluatesOnTheCpu)
{
    const auto a = Testing::randomImage(PixelType::Float, comparisonGrid, 1, 0, 10, 34);
    const auto out = Testing::filledImage(a->descriptor(), 0.0);
    // Starts as true, so the check below passes only if the attempt on the thread really returned
    // false.
    bool onGpu = true;
    // The lambda writes onGpu and the target by reference; join() has to finish before either is
    // read.
    std::thread([&] {
        onGpu = Testing::assignOnGpu(*out, Array<SharedImage>(*a) * 2.0 + 1.0);
        Array<SharedImage>{*out} = Array<SharedImage>(*a) * 2.0 + 1.0;
    }).join();
    EXPECT_FALSE(onGpu);
    EXPECT_EQ(valueAt(*out, 100), valueAt(*a, 100) * 2.0f + 1.0f);
}

TEST(GpuDeclinesTest, TreesOutsideTheCpuContractAreNotOfferedToTheGpu)
{
    // A leaf of another grid: refused with a warning, whatever evaluates.
    const auto small = Testing::randomImage(PixelType::Float, Eigen::Vector3i(8, 8, 8), 1, 0, 10, 35);
    // The fill value 5 marks the target: it must still be there after the refused assignment.
    const auto large = Testing::filledImage(ImageDescriptor(PixelType::Float, comparisonGrid, 1), 5.0);
    ScopedLogCapture log;
    // An 8³ leaf cannot supply a voxel for each one of the 16³ target.
    Array<SharedImage>{*large} = Array<SharedImage>(*small) * 2.0 + 1.0;
    EXPECT_EQ(valueAt(*large, 0), 5.0f);
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
    // Coordinates of another grid give the target voxel's coordinates on the CPU alone.
    EXPECT_FALSE(Testing::assignOnGpu(*large, makeCoordinates(*small, CoordinateType::Index).head<1>()));
}

TEST(GpuDeclinesTest, TheGpuReadsImagesOfAnyElementType)
{
    // The CPU path needs every image in the target's element type; the GPU does not.
    const auto shorts = Testing::randomImage(PixelType::Short, comparisonGrid, 1, -100, 100, 36);
    const auto bytes = Testing::randomImage(PixelType::UnsignedByte, comparisonGrid, 1, 0, 200, 37);
    const auto out = Testing::filledImage(ImageDescriptor(PixelType::Float, comparisonGrid, 1), 0.0);
    const bool onGpu = Testing::assignOnGpu(*out, Array<SharedImage>(*shorts) * 0.5 + Array<SharedImage>(*bytes));
    EXPECT_EQ(onGpu, Testing::glAvailable());
    // After a decline the target holds no result to compare.
    if (!onGpu)
        return;
    const short* s = static_cast<const TypedImage<short>&>(*shorts->mem()).pointer();
    const unsigned char* b = static_cast<const TypedImage<unsigned char>&>(*bytes->mem()).pointer();
    // The bound is the voxel count of the one-channel comparison grid and must follow it. Halves
    // are exact in float, so equality is required: a short of -3 and a byte of 200 give 198.5.
    for (std::size_t i = 0; i < 16 * 16 * 16; ++i)
        ASSERT_EQ(valueAt(*out, i), float(s[i] * 0.5 + b[i])) << i;
}

TEST(GpuDeclinesTest, AnImageWhoseOnlyCopyIsOnTheGpuIsReadAndWritten)
{
    const auto values = Testing::randomImage(PixelType::Float, comparisonGrid, 1, 0, 10, 38);
    // The source is built from a GL image alone; the memory image of values only supplies the
    // upload and stays the reference for the check.
    SharedImage source(std::make_shared<GlImage>(values->descriptor(), values->mem()->data()));
    SharedImage target(std::make_shared<GlImage>(values->descriptor()));
    Array<SharedImage>{target} = Array<SharedImage>(source) * 2.0 + 1.0;
    // Stops the test here on failure, since valueAt dereferences the memory image.
    ASSERT_TRUE(target.mem());
    EXPECT_EQ(valueAt(target, 11), valueAt(*values, 11) * 2.0f + 1.0f);
    // The target began without a memory image, and the whole assignment counts as one revision.
    EXPECT_EQ(target.memRevision(), 1u);
}
