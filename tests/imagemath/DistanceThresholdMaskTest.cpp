// The distance threshold mask: float(D ≤ c) written over the distances, kept in the image's
// pixel type and mapping; the loop and GPU forms against a plain reference. The suite's
// second run (RIVIZED_GL=0) evaluates the same cases on the CPU loop.
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DistanceThresholdMask.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;
using Revududu::Testing::notANumber;

TEST(DistanceThresholdMaskTest, OneUpToTheThresholdIncludedZeroBeyondAndForNaN)
{
    struct Case
    {
        const char* what;
        double threshold;
        std::vector<double> distances, expected;
    };
    // An ordered comparison with NaN is false, so a NaN distance or a NaN threshold gives 0. -0.0
    // equals 0.0 and therefore passes a threshold of 0.
    const Case cases[] = {
        {"threshold 2.5", 2.5, {-4, 2.5, 2.5000001, 7, notANumber}, {1, 1, 0, 0, 0}},
        {"threshold 0", 0.0, {-1e-6, 0.0, -0.0, 1e-6, notANumber}, {1, 1, 1, 0, 0}},
        {"NaN threshold", notANumber, {-1, 0, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The row must be Double: as a float, 2.5000001 would round to 2.5 and count as within the
        // threshold. It is built anew for each case because the mask overwrites it.
        const auto distance = TestImages::storedRow(PixelType::Double, c.distances);
        thresholdDistanceMask(*distance, c.threshold);
        EXPECT_EQ(TestImages::storedValues(*distance), c.expected);
    }
    // A float image holds exactly 0.0 and 1.0 and stays float.
    const auto distance = TestImages::storedRow(PixelType::Float, {-1, 3});
    thresholdDistanceMask(*distance, 1.0);
    EXPECT_EQ(distance->descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(TestImages::values<float>(*distance), (std::vector<float>{1.0f, 0.0f}));
}

TEST(DistanceThresholdMaskTest, IntegerImagesStoreZeroAndOneThroughTheirShiftAndScale)
{
    // Shift 3, scale 2.5: 0 stores round(7.5) = 8, 1 stores round(10) = 10. Stored 20 reads 5,
    // stored 5 reads −1.
    const auto distance = TestImages::storedRow(PixelType::Short, {20, 5}, 3.0, 2.5);
    thresholdDistanceMask(*distance, 0.0);
    EXPECT_EQ(TestImages::storedValues(*distance), (std::vector<double>{8, 10}));
    // The mapping must survive, since later readers undo it: stored 10 reads back as 10 / 2.5 − 3
    // = 1, while the rounded 8 reads as 0.2, not 0.
    EXPECT_EQ(distance->descriptor().shift, 3.0);
    EXPECT_EQ(distance->descriptor().scale, 2.5);
}

TEST(DistanceThresholdMaskTest, TheNodesReportTheComparisonsLayoutAndTheImagesStrategy)
{
    const auto distance = TestImages::storedRow(PixelType::Float, {1, 2});
    const auto expression = distanceThresholdMaskExpression(*distance, 1.5);
    // The tree reports the comparison's byte type even though its text casts to float; the stored
    // type is the target image's own.
    EXPECT_EQ(expression.imgDesc().pixelType, PixelType::UnsignedByte);
    EXPECT_EQ(expression.imgDesc().dimensions(), distance->descriptor().dimensions());
    EXPECT_EQ(expression.deviceStrategy(), DeviceStrategy::FollowData);
    // The temporary image lives until the end of this full expression, long enough for the tree
    // built over it to be queried.
    EXPECT_EQ(distanceThresholdMaskExpression(*TestImages::storedRow(PixelType::Int, {1}), 1).deviceStrategy(), DeviceStrategy::CpuOnly);
    const std::string text = expression.evalString(true);
    // With start position 0, rfind can match only at the beginning, so this tests a prefix and
    // leaves the rest of the text open.
    EXPECT_EQ(text.rfind("float(lessThanEqual((", 0), 0u) << text;

    // Several channels are cast as one vector.
    const auto vectors = Testing::filledImage(ImageDescriptor(PixelType::Float, Eigen::Vector3i(1, 1, 1), 3), 1.0);
    EXPECT_EQ(distanceThresholdMaskExpression(*vectors, 1).evalString(true).rfind("vec3(", 0), 0u);
}

TEST(DistanceThresholdMaskTest, SerialParallelAndGpuFormsAgreeWithThePlainRule)
{
    for (int depth : {8, 9})
    {
        SCOPED_TRACE(depth);
        const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(10, 6, depth), 2);
        const auto source = Testing::randomImage(d, -5, 5, 11, false);
        std::vector<float> expected = TestImages::values<float>(*source);
        // 0.75 is exact in both float and double, so the comparison has the same outcome in either
        // precision and the results can be compared exactly. With 0.1, the float nearest to it
        // would pass in float but fail in double.
        for (float& v : expected)
            v = v <= 0.75 ? 1.0f : 0.0f;

        const auto mask = source->clone();
        thresholdDistanceMask(*mask, 0.75);
        EXPECT_EQ(TestImages::values<float>(*mask), expected);

        // The tree reads the same image it is assigned to, so each form works on its own clone and
        // the source keeps its distances.
        const auto onGpu = source->clone();
        EXPECT_EQ(Testing::assignOnGpu(*onGpu, distanceThresholdMaskExpression(*onGpu, 0.75)), glAvailable());
        // Without OpenGL the evaluator declines, so there is no GPU result to compare.
        if (glAvailable())
        {
            EXPECT_EQ(TestImages::values<float>(*onGpu), expected);
        }
    }
}
