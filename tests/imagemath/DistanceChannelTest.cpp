// The distance channel turns every selected frame of a distance set into
// exp(−0.5·d⁺) + exp(−0.1·d⁺) in place: 2 inside, falling with two decay lengths outside. Frames
// the GPU may take run on the calling thread, the others as CPU tasks on a pool thread, where
// the GPU evaluator has no context and declines.
#include "tests/imagemath/GpuComparison.h"
#include "tests/imagemath/RefinementExpectations.h"
#include "tests/imagemath/TestImages.h"
#include "imagemath/DistanceChannel.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::glAvailable;

namespace
{
double channelValue(double d)
{
    const double positive = d > 0.0 ? d : 0.0;
    return std::exp(-0.5 * positive) + std::exp(-0.1 * positive);
}

// The relative error a single-precision evaluation of the sum may have.
double singlePrecisionError(double d)
{
    const double positive = d > 0.0 ? d : 0.0;
    return Testing::singlePrecisionExpError(0.5 * positive) + Testing::singlePrecisionExpError(0.2 * positive);
}

std::shared_ptr<SharedImage> frameOf(PixelType type, const std::vector<double>& values, int channels = 1,
                                     double shift = 0.0, double scale = 1.0)
{
    ImageDescriptor d(type, Eigen::Vector3i(int(values.size()) / channels, 1, 1), channels);
    d.shift = shift;
    d.scale = scale;
    std::shared_ptr<MemImage> mem = MemImage::create(d);
    visitPixelType(type, [&]<class T>() {
        T* e = static_cast<TypedImage<T>&>(*mem).pointer();
        for (std::size_t i = 0; i < values.size(); ++i)
            e[i] = internal::storeAs<T>((values[i] + shift) * scale);
        return true;
    });
    return std::make_shared<SharedImage>(mem);
}

SharedImageSet setOf(const std::vector<std::shared_ptr<SharedImage>>& frames)
{
    SharedImageSet set;
    for (const auto& frame : frames)
        set.add(frame);
    return set;
}

// A constant that counts how often a GPU naming pass reaches it: the GPU evaluator names a
// tree only after accepting it on a thread with OpenGL.
class NamingWitness : public Scalar<double>
{
public:
    NamingWitness()
        : Scalar<double>(0.0)
        , m_namings(std::make_shared<std::atomic<int>>(0))
    {
    }
    NamingWitness convertToSharedImgExpr(std::size_t) const { return *this; }
    void tagAndAssignNames(internal::TaggingMap& tags, internal::CounterMap& counters,
                           const std::string& prefix) const override
    {
        ++*m_namings;
        Scalar<double>::tagAndAssignNames(tags, counters, prefix);
    }
    int namings() const { return *m_namings; }

private:
    std::shared_ptr<std::atomic<int>> m_namings;
};

// The distance channel's sum plus a witnessed 0, under another stored strategy.
auto witnessedDistanceChannel(SharedImageSet& set, const NamingWitness& witness, DeviceStrategy strategy)
{
    using Channel = internal::BinaryOpTpl<ImgOps::add, DistanceChannelTerm, DistanceChannelTerm>;
    using Sum = internal::BinaryOpTpl<ImgOps::add, Channel, NamingWitness>;
    return internal::DeviceStrategyWrapperTpl<Sum>(Sum(distanceChannelExpression(set).wrapped(), witness), strategy);
}
}    // namespace

TEST(DistanceChannelTest, ValuesAreTwoInsideAndFallWithTwoDecayLengths)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> d = {-7.5, -0.0, 0.0, notANumber, 1.0, 10.0, 3.25};
    EXPECT_NEAR(channelValue(1.0), 1.511368077748593, 1e-15);
    EXPECT_NEAR(channelValue(10.0), 0.3746173881705278, 1e-15);

    // A double frame stays on the CPU and gets the values exactly.
    SharedImageSet doubles = setOf({frameOf(PixelType::Double, d)});
    assignDistanceChannel(doubles);
    const std::vector<double> stored = TestImages::values<double>(*doubles.get(0));
    for (std::size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(stored[i], std::isnan(d[i]) ? 2.0 : channelValue(d[i])) << d[i];

    // A float frame gets the nearest floats on the CPU, and as good as single precision gives
    // on the GPU.
    SharedImageSet floats = setOf({frameOf(PixelType::Float, d)});
    assignDistanceChannel(floats);
    for (std::size_t i = 0; i < d.size(); ++i)
    {
        const float value = TestImages::elements<float>(*floats.get(0))[i];
        const double expected = std::isnan(d[i]) ? 2.0 : channelValue(d[i]);
        Testing::expectFloatNear(value, float(expected), glAvailable() ? singlePrecisionError(d[i]) : 0.0);
        if (d[i] <= 0.0 || std::isnan(d[i]))
        {
            EXPECT_EQ(value, 2.0f) << d[i];
        }
    }
}

TEST(DistanceChannelTest, IntegerFramesRoundTheSum)
{
    // The sum crosses 1.5 near d = 1.029 and 0.5 near d = 7.43.
    SharedImageSet set = setOf({frameOf(PixelType::Short, {0, 1, 2, 7, 8})});
    assignDistanceChannel(set);
    EXPECT_EQ(TestImages::values<short>(*set.get(0)), (std::vector<short>{2, 2, 1, 1, 0}));
}

TEST(DistanceChannelTest, ARawLeafIgnoresShiftAndScale)
{
    // Shift 3 and scale 10 would read stored 10 as d = −2; raw, it is d = 10, and the value is
    // stored as it is.
    SharedImageSet set = setOf({frameOf(PixelType::Double, {0.0, 0.0}, 1, 3.0, 10.0)});
    double* stored = TestImages::elements<double>(*set.get(0));
    stored[0] = 10.0;
    stored[1] = 1.0;
    const Array<SharedImageSet> d(set, true);
    const auto term = [&](double factor) { return exp(factor * select(d > 0.0, d, 0.0)); };
    Array<SharedImageSet>{set, true} = internal::DeviceStrategyWrapperTpl(term(-0.5) + term(-0.1), DeviceStrategy::PreferGpu);
    EXPECT_EQ(TestImages::values<double>(*set.get(0)), (std::vector<double>{channelValue(10.0), channelValue(1.0)}));

    // The refinement's leaf maps both ways: stored 10 reads as −2 (value 2), stored as 50.
    SharedImageSet mapped = setOf({frameOf(PixelType::Double, {-2.0}, 1, 3.0, 10.0)});
    assignDistanceChannel(mapped);
    EXPECT_EQ(TestImages::values<double>(*mapped.get(0)), std::vector<double>{50.0});
}

TEST(DistanceChannelTest, FramesTheGpuMayTakeRunOnTheCallingThreadAndTheOthersAsTasks)
{
    // Frames of voxels at distances 0, 1 and 10 in every channel.
    struct Case
    {
        PixelType type;
        int channels;
        bool callingThread;
    };
    const std::vector<Case> cases = {
        {PixelType::Byte, 1, true},          {PixelType::UnsignedByte, 4, true}, {PixelType::Short, 2, true},
        {PixelType::UnsignedShort, 1, true}, {PixelType::Float, 4, true},        {PixelType::HalfFloat, 3, true},
        {PixelType::Int, 1, false},          {PixelType::UnsignedInt, 1, false}, {PixelType::Double, 1, false},
        {PixelType::Float, 5, false},
    };
    std::vector<std::shared_ptr<SharedImage>> frames;
    std::vector<std::vector<double>> distances;
    for (const Case& c : cases)
    {
        std::vector<double> d;
        for (double v : {0.0, 1.0, 10.0})
            d.insert(d.end(), std::size_t(c.channels), v);
        frames.push_back(frameOf(c.type, d, c.channels));
        distances.push_back(d);
    }
    SharedImageSet set = setOf(frames);
    assignDistanceChannel(set);
    for (std::size_t f = 0; f < cases.size(); ++f)
    {
        const Case& c = cases[f];
        SCOPED_TRACE(testing::Message() << "frame " << f << ": " << int(c.type) << ", " << c.channels << " channels");
        EXPECT_EQ(frames[f]->memSyncCount(), c.callingThread ? 0u : 1u);
        EXPECT_EQ(frames[f]->memRevision(), 1u);
        const std::vector<double> stored = TestImages::storedValues(*frames[f]);
        visitPixelType(c.type, [&]<class T>() {
            for (std::size_t i = 0; i < stored.size(); ++i)
            {
                const T expected = internal::storeAs<T>(channelValue(distances[f][i]));
                if constexpr (std::is_same_v<T, float>)
                {
                    const bool onGpu = glAvailable() && c.callingThread;
                    Testing::expectFloatNear(float(stored[i]), expected, onGpu ? singlePrecisionError(distances[f][i]) : 0.0);
                }
                else
                {
                    EXPECT_EQ(stored[i], double(expected)) << i;
                }
            }
            return true;
        });
    }

    // Frames that all run on the calling thread need no pool: none is synchronised for one.
    SharedImageSet calling = setOf({frameOf(PixelType::Float, {1.0}), frameOf(PixelType::UnsignedByte, {0.0})});
    assignDistanceChannel(calling);
    EXPECT_EQ(calling.get(0)->memSyncCount() + calling.get(1)->memSyncCount(), 0u);
    EXPECT_EQ(TestImages::values<unsigned char>(*calling.get(1)), std::vector<unsigned char>{2});
}

TEST(DistanceChannelTest, UnderStrategyFollowDataAFrameWithoutGpuCopyRunsAsATaskOnTheCpu)
{
    // With a GPU copy the frame runs on the calling thread, where the GPU evaluator names the
    // tree when it takes it. Without one it runs as a task on a pool thread, which has no
    // context: the evaluator declines before naming, never borrowing the calling thread's
    // context, and the CPU path gives the exact nearest floats.
    const std::vector<double> d = {-1.0, 0.5, 1.0, 4.0, 10.0, 17.25};
    SharedImageSet withCopy = setOf({frameOf(PixelType::Float, d)});
    withCopy.get(0)->gl();
    const NamingWitness onCallingThread;
    Array<SharedImageSet>{withCopy} = witnessedDistanceChannel(withCopy, onCallingThread, DeviceStrategy::FollowData);
    EXPECT_EQ(withCopy.get(0)->memSyncCount(), 0u);
    EXPECT_EQ(onCallingThread.namings() > 0, glAvailable());

    SharedImageSet withoutCopy = setOf({frameOf(PixelType::Float, d)});
    const NamingWitness onPoolThread;
    Array<SharedImageSet>{withoutCopy} = witnessedDistanceChannel(withoutCopy, onPoolThread, DeviceStrategy::FollowData);
    EXPECT_EQ(withoutCopy.get(0)->memSyncCount(), 1u);
    EXPECT_EQ(onPoolThread.namings(), 0);
    for (std::size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(TestImages::elements<float>(*withoutCopy.get(0))[i], float(channelValue(d[i]))) << d[i];
}

TEST(DistanceChannelTest, GpuAgreesWithTheCpuOnRandomDistances)
{
    // Float distances in [−20, 40] on 32³ and on a set of three 16³ frames; 8-bit frames whose
    // stored s stands for s/4 − 20. No distance lies within 1e-4 of 0 or of a rounding boundary.
    struct Case
    {
        PixelType type;
        Eigen::Vector3i dims;
        int frames;
        double shift, scale;
    };
    const std::vector<Case> cases = {
        {PixelType::Float, Eigen::Vector3i::Constant(32), 1, 0.0, 1.0},
        {PixelType::Float, Eigen::Vector3i::Constant(16), 3, 0.0, 1.0},
        {PixelType::UnsignedByte, Eigen::Vector3i::Constant(16), 3, 20.0, 4.0},
    };
    unsigned seed = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.type) << ", " << c.frames << " frames of " << c.dims.transpose());
        std::vector<std::shared_ptr<SharedImage>> distances, gpuFrames, cpuFrames;
        for (int f = 0; f < c.frames; ++f)
        {
            distances.push_back(
                Testing::randomDistances(c.type, c.dims, c.shift, c.scale, seed++, {0.0}, channelValue));
            gpuFrames.push_back(distances.back()->clone());
            cpuFrames.push_back(distances.back()->clone());
        }
        SharedImageSet gpu = setOf(gpuFrames);
        SharedImageSet cpu = setOf(cpuFrames);
        assignDistanceChannel(gpu);
        Array<SharedImageSet>{cpu} =
            internal::DeviceStrategyWrapperTpl(distanceChannelExpression(cpu).wrapped(), DeviceStrategy::CpuOnly);
        for (int f = 0; f < c.frames; ++f)
        {
            SCOPED_TRACE(f);
            EXPECT_EQ(gpuFrames[std::size_t(f)]->memSyncCount(), 0u);    // on the calling thread
            EXPECT_EQ(cpuFrames[std::size_t(f)]->memSyncCount(), 1u);    // a task
            if (c.type == PixelType::Float)
            {
                const float* d = TestImages::elements<float>(*distances[std::size_t(f)]);
                Testing::expectFloatImagesNear(*gpuFrames[std::size_t(f)], *cpuFrames[std::size_t(f)], [&](std::size_t i) {
                    return glAvailable() ? singlePrecisionError(d[i]) : 0.0;
                });
            }
            else
            {
                EXPECT_EQ(TestImages::storedValues(*gpuFrames[std::size_t(f)]),
                          TestImages::storedValues(*cpuFrames[std::size_t(f)]));
            }
        }
    }
}

TEST(DistanceChannelTest, AnEmptySetIsLeftAlone)
{
    SharedImageSet empty;
    assignDistanceChannel(empty);
    EXPECT_EQ(empty.size(), 0);
}

TEST(DistanceChannelTest, TreeHoldsTheSixConstantsAndReadsAsTheOperationTexts)
{
    SharedImageSet set = setOf({frameOf(PixelType::Float, {1.0}), frameOf(PixelType::Float, {2.0}),
                                frameOf(PixelType::Float, {3.0})});
    const DistanceChannelExpression tree = distanceChannelExpression(set);
    EXPECT_EQ(tree.storedStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(tree.deviceStrategy(), DeviceStrategy::PreferGpu);
    EXPECT_EQ(tree.numImgs(), 3);    // the set's image count, however many leaves read it
    const auto& sum = tree.wrapped();
    std::vector<std::string> terms;
    for (const DistanceChannelTerm* term : {&sum.left(), &sum.right()})
    {
        const auto& product = term->argument();
        const auto& selection = product.right();
        EXPECT_EQ(selection.test().right().value(), 0.0);
        EXPECT_EQ(selection.whenFalse().value(), 0.0);
        EXPECT_EQ(selection.whenTrue().settings().raw, false);
        EXPECT_EQ(selection.whenTrue().settings().magFilter, MagFilter::Nearest);
        EXPECT_EQ(selection.whenTrue().settings().wrap, Wrap::ClampToEdge);
        terms.push_back(product.left().glslName());
    }
    EXPECT_EQ(sum.left().argument().left().value(), -0.5);
    EXPECT_EQ(sum.right().argument().left().value(), -0.1);
    EXPECT_EQ(sum.imgDesc().pixelType, PixelType::Double);

    // The frame's tree: the sum of the two exp texts, each the product of its factor and its
    // selection, whose condition compares the leaf with the zero.
    const auto frame = tree.convertToSharedImgExpr(0);
    const std::string text = frame.evalString(true);
    const auto& frameSum = frame.wrapped();
    auto termText = [](const auto& term) {
        const auto& product = term.argument();
        return "exp((" + product.left().glslName() + ")*(" + product.right().evalString(false) + "))";
    };
    EXPECT_EQ(text, "(" + termText(frameSum.left()) + ")+(" + termText(frameSum.right()) + ")");
    const auto& condition = frameSum.left().argument().right().test();
    EXPECT_NE(text.find("greaterThan((" + condition.left().evalString(false) + "), (" + condition.right().glslName() + "))"),
              std::string::npos)
        << text;
}
