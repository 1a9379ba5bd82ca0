/*
 * Checks the wrapper that puts a statically typed expression behind the run-time interface:
 * cloning, the properties it passes on, substitution, and evaluation into single images and image
 * sets. The tests wrap an image or a constant, call the wrapper and compare with the wrapped
 * expression or the stored values. Image leaves refer to the tests' images, so these stay alive as
 * long as the wrappers. One test joins two wrappers into a sum to follow the change from the GPU
 * to the CPU.
 */
#include "imagemath/Array.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/Scalar.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/CountingLeaf.h"
#include "tests/imagemath/TestImages.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::PolyWrapper;

namespace
{
// All elements start at 1, so a frame that an evaluation passes over can be told from one it
// writes. visitPixelType turns the run-time type into the template argument makeImage needs.
SharedImageSet threeFrames(PixelType type, int channels = 1)
{
    SharedImageSet set;
    for (int i = 0; i < 3; ++i)
        visitPixelType(type, [&]<class T>() {
            set.add(TestImages::makeImage<T>(ImageDescriptor(type, Eigen::Vector3i(2, 2, 1), channels),
                                             [](std::size_t) { return 1; }));
            return true;
        });
    return set;
}

template <class T>
std::vector<T> frameValues(SharedImageSet& set, int frame)
{
    return TestImages::values<T>(*set.get(frame));
}
}    // namespace

TEST(PolyWrapperTest, ClonesRebuildImageLeavesAndKeepConstants)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    const PolyWrapper<Array<SharedImage>> leaf{Array<SharedImage>(*image)};
    const PolyWrapper<Scalar<double>> constant{Scalar<double>(2.5)};
    // Asking for the text comes before cloning because it names the leaf img0: the leaf's clone,
    // rebuilt from its image, is unnamed again, while the constant's clone has the name scalard0.
    EXPECT_EQ(leaf.evalString(true), "texture(img0, texCoord).x");
    EXPECT_EQ(constant.evalString(true), "scalard0");

    const auto leafClone = leaf.clone();
    // A cast to a reference throws if the clone has another type, which fails the test.
    const auto& clonedLeaf = dynamic_cast<const PolyWrapper<Array<SharedImage>>&>(*leafClone);
    EXPECT_EQ(clonedLeaf.expression().glslName(), "uninitialized");
    EXPECT_EQ(clonedLeaf.expression().image(), image.get());
    EXPECT_EQ(clonedLeaf.deviceStrategy(), DeviceStrategy::FollowData);
    const auto constantClone = constant.clone();
    const auto& clonedConstant = dynamic_cast<const PolyWrapper<Scalar<double>>&>(*constantClone);
    EXPECT_EQ(clonedConstant.expression().glslName(), "scalard0");
    EXPECT_EQ(clonedConstant.expression().value(), 2.5);
}

TEST(PolyWrapperTest, TypesImagesAndStrategiesAreTheWrappedExpressions)
{
    auto floats = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 1));
    // Float like `floats`, so the five channels alone decide its strategy: a texel holds at most
    // four, and the form converted from its wrapper reports CpuOnly.
    auto wide = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 5);
    const PolyWrapper<Scalar<double>> constant{Scalar<double>(1.0)};
    const PolyWrapper<Array<SharedImage>> floatLeaf{Array<SharedImage>(*floats)};
    EXPECT_EQ(constant.exprType(), 0);
    EXPECT_EQ(floatLeaf.exprType(), 1);
    EXPECT_EQ(constant.numImgs(), 0);
    EXPECT_EQ(floatLeaf.numImgs(), 1);
    EXPECT_EQ(floatLeaf.imgDesc(), floats->descriptor());
    EXPECT_EQ(constant.imgDesc().dimensions(), Eigen::Vector3i::Ones());
    EXPECT_EQ(floatLeaf.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(PolyWrapper<Array<SharedImage>>(Array<SharedImage>(*ints)).deviceStrategy(), DeviceStrategy::CpuOnly);
    // The per-frame forms are rebuilt from their images.
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*PolyWrapper<Array<SharedImage>>(Array<SharedImage>(*wide))
                                                      .convertToSharedImgExpr(3))
                  .deviceStrategy(),
              DeviceStrategy::CpuOnly);
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*floatLeaf.convertToSharedImgExpr(0)).deviceStrategy(),
              DeviceStrategy::FollowData);

    const auto children = floatLeaf.children();
    ASSERT_EQ(children.size(), 1u);
    // The child is the expression held inside the wrapper, compared by address, so the pointer is
    // valid as long as the wrapper lives.
    EXPECT_EQ(children[0], static_cast<const internal::GlExprInterface*>(&floatLeaf.expression()));
}

TEST(PolyWrapperTest, SubstitutionGivesNothingForAnImageAndACopyForASet)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    SharedImageSet set = threeFrames(PixelType::Float);
    const PolyWrapper<Array<SharedImage>> leaf{Array<SharedImage>(*image)};
    EXPECT_EQ(leaf.substituteVariableWithImg(*image), nullptr);
    const auto copy = leaf.substituteVariableWithImg(set);
    ASSERT_NE(copy, nullptr);
    // The copy still reads the image, not the set: it has type 1 and the leaf's descriptor.
    EXPECT_EQ(copy->exprType(), 1);
    EXPECT_EQ(dynamic_cast<const ExprInterface&>(*copy).imgDesc(), leaf.imgDesc());
}

TEST(PolyWrapperTest, EvaluationIsTheWrappedAssignment)
{
    auto source = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 1)),
                                               [](std::size_t i) { return 0.5 * double(i); });
    auto target = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    Array<SharedImage> out(*target);
    PolyWrapper<Array<SharedImage>>(Array<SharedImage>(*source)).eval(out);
    EXPECT_EQ(TestImages::values<float>(*target), TestImages::values<float>(*source));
    // One evaluation counts as one change of the target's memory.
    EXPECT_EQ(target->memRevision(), 1u);

    // Into an image set only the constant writes: every selected frame.
    SharedImageSet set = threeFrames(PixelType::Float);
    set.setSelection(Selection({0, 2}));
    Array<SharedImageSet> frames(set);
    // The source's element 0 is 0, so a write by the image leaf would show in frame 0, which stays
    // at 1.
    PolyWrapper<Array<SharedImage>>(Array<SharedImage>(*source)).evalImpl(frames);
    EXPECT_EQ(frameValues<float>(set, 0), std::vector<float>(4, 1.0f));
    PolyWrapper<Scalar<double>>(Scalar<double>(3.0)).evalImpl(frames);
    EXPECT_EQ(frameValues<float>(set, 0), std::vector<float>(4, 3.0f));
    // Frame 1 is outside the selection {0, 2} and keeps its 1s.
    EXPECT_EQ(frameValues<float>(set, 1), std::vector<float>(4, 1.0f));
    EXPECT_EQ(frameValues<float>(set, 2), std::vector<float>(4, 3.0f));
}

TEST(PolyWrapperTest, AnOperandTheGpuFailsToEvaluateIsEvaluatedOnTheCpuAfterOneAttempt)
{
    // The GPU takes the leaf (its strategy prefers the GPU) but its text does not compile; the
    // CPU reads i at element i.
    const ImageDescriptor layout(PixelType::Float, Eigen::Vector3i(8, 8, 8), 1);
    const TestImages::CountingLeaf leaf(layout, "not GLSL +*");
    auto target = TestImages::makeImage<float>(layout.dimensions());
    Array<SharedImage> out(*target);
    ScopedLogCapture log;
    internal::makePolyWrapper(leaf)->add(internal::makePolyWrapper(Scalar<double>(1.0)))->eval(out);

    const std::vector<float> values = TestImages::values<float>(*target);
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], float(i) + 1.0f) << i;
    // 8 · 8 · 8 = 512 reads, one for each voxel: the CPU evaluates the leaf in a single pass,
    // whether or not the GPU was tried before.
    EXPECT_EQ(leaf.counts().voxels, 512);
    // One naming pass and one reported compilation for the GPU's attempt; none without OpenGL.
    const bool gpuTried = Testing::glAvailable();
    EXPECT_EQ(leaf.counts().namings, gpuTried ? 1 : 0);
    EXPECT_EQ(log.messages(Log::Error).size(), gpuTried ? 1u : 0u);
}

TEST(PolyWrapperTest, SamplingSettingsOfTheWrapperDoNotReachItsLeaf)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    PolyWrapper<Array<SharedImage>> leaf{Array<SharedImage>(*image)};
    // A false return goes with a setting that was not taken: the leaf keeps Nearest.
    EXPECT_FALSE(leaf.setMagFilter(MagFilter::Linear));
    EXPECT_EQ(leaf.expression().settings().magFilter, MagFilter::Nearest);
}
