#include "imagemath/Array.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/Operators.h"
#include "imagemath/ReductionWrapperTpl.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/CountingLeaf.h"
#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// Values of mixed signs and magnitudes, so that the order of the additions shows in the bits.
std::shared_ptr<SharedImage> mixedImage(const Eigen::Vector3i& dims, int channels, PixelType type = PixelType::Float)
{
    return TestImages::makeImageOfType(type, dims, channels, [](std::size_t i) {
        return std::sin(double(i)) * std::pow(10.0, double(i % 7) - 2.0);
    });
}

// Sums channel c of `values` (C channels) over the voxels [begin, end), in voxel order.
double blockSum(const std::vector<double>& values, int channels, std::size_t begin, std::size_t end, int c)
{
    double s = 0.0;
    for (std::size_t v = begin; v < end; ++v)
        s += values[v * std::size_t(channels) + std::size_t(c)];
    return s;
}

// The sums a team of `members` threads gives: contiguous blocks, the first N % members one
// voxel longer, each summed in voxel order from 0.0, the block sums added in thread order.
Eigen::VectorXd teamSums(const std::vector<double>& values, int channels, int members)
{
    const std::size_t voxels = values.size() / std::size_t(channels);
    Eigen::VectorXd result = Eigen::VectorXd::Zero(channels);
    std::size_t begin = 0;
    for (int t = 0; t < members; ++t)
    {
        const std::size_t length = voxels / std::size_t(members) + (std::size_t(t) < voxels % std::size_t(members));
        for (int c = 0; c < channels; ++c)
            result[c] += blockSum(values, channels, begin, begin + length, c);
        begin += length;
    }
    return result;
}

// Runs `run` with an OpenMP team of `threads` (all when 0) on a thread without OpenGL, where
// sums take the CPU path, whose order of additions these tests check.
template <class F>
auto onCpu(int threads, F run)
{
    decltype(run()) result;
    std::thread([&] {
        if (threads > 0)
            omp_set_num_threads(threads);
        result = run();
    }).join();
    return result;
}
}    // namespace

TEST(ReductionWrapperTplTest, TheSumIsThePerThreadSumsAddedInThreadOrder)
{
    auto image = mixedImage(Eigen::Vector3i(23, 17, 11), 3);
    const std::vector<double> values = TestImages::storedValues(*image);
    const auto sum = [&] { return Array<SharedImage>(*image).sum(); };

    // One thread adds every channel strictly in voxel order.
    const Eigen::VectorXd one = onCpu(1, sum);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(one[c], blockSum(values, 3, 0, values.size() / 3, c)) << c;

    for (int members : {2, 3, 8})
    {
        SCOPED_TRACE(members);
        const Eigen::VectorXd first = onCpu(members, sum);
        EXPECT_EQ(first, teamSums(values, 3, members));
        EXPECT_EQ(onCpu(members, sum), first);
    }

    // With the default team, within 1e-12 of Σ|v| of the exact sum.
    const Eigen::VectorXd all = onCpu(0, sum);
    for (int c = 0; c < 3; ++c)
    {
        long double exact = 0.0L, magnitude = 0.0L;
        for (std::size_t i = std::size_t(c); i < values.size(); i += 3)
        {
            exact += values[i];
            magnitude += std::abs(values[i]);
        }
        EXPECT_LE(std::abs(all[c] - double(exact)), 1e-12 * double(magnitude)) << c;
    }
}

TEST(ReductionWrapperTplTest, EveryVoxelOfTheTreeIsSummed)
{
    // Σ w·(X, Y, Z, 1) with the weight in one voxel: that voxel's centre, times the weight.
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 3, 2));
    auto weight = TestImages::makeImage<float>(d, [](std::size_t i) { return i == 13 ? 2.0 : 0.0; });
    const auto tree = combineChannels(makeCoordinates(*weight, CoordinateType::World), 1.0) *
                      broadcast(Array<SharedImage>(*weight), 4);
    EXPECT_EQ(tree.sum(), Eigen::Vector4d(2 * -0.5, 2 * -1.0, 2 * 0.5, 2.0));

    // The list is the GPU reduction's: the CPU path gives the same and leaves it as it was.
    const internal::ReductionWrapperTpl<ImgOps::add, std::remove_const_t<decltype(tree)>> wrapper(tree, ImgOps::add(),
                                                                                                  Selection({0}));
    std::vector<Eigen::Vector4i> list{Eigen::Vector4i(1, 2, 3, 4)};
    const internal::ReductionWrapperBase& base = wrapper;
    EXPECT_EQ(base.eval(&list), tree.sum());
    EXPECT_EQ(base.eval(nullptr), tree.sum());
    EXPECT_EQ(list, std::vector<Eigen::Vector4i>{Eigen::Vector4i(1, 2, 3, 4)});
    EXPECT_EQ(base.operand().exprInterface().imgDesc(), tree.imgDesc());
    EXPECT_NE(dynamic_cast<const ImgOps::add*>(&base.op()), nullptr);
    EXPECT_EQ(base.selection(), Selection({0}));
}

TEST(ReductionWrapperTplTest, LayoutsWithoutVoxelsOrChannels)
{
    auto empty = TestImages::makeImage<float>(Eigen::Vector3i(0, 3, 2), 3);
    EXPECT_EQ(Array<SharedImage>(*empty).sum(), Eigen::Vector3d::Zero());
    const TestImages::CountingLeaf none(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2), 0));
    EXPECT_EQ(none.sum().size(), 0);
    EXPECT_EQ(none.counts().voxels + none.counts().elements, 0);
}

TEST(ReductionWrapperTplTest, TheElementTypeComesFromTheFirstRunTimeTypedLeafElseFromTheLayout)
{
    // Half images are held and summed as float.
    auto half = mixedImage(Eigen::Vector3i(5, 4, 3), 2, PixelType::HalfFloat);
    const std::vector<double> values = TestImages::storedValues(*half);
    const Eigen::VectorXd sums = onCpu(1, [&] { return Array<SharedImage>(*half).sum(); });
    EXPECT_EQ(sums, Eigen::Vector2d(blockSum(values, 2, 0, 60, 0), blockSum(values, 2, 0, 60, 1)));

    // Without image leaves the tree's own pixel type decides: one without CPU form gives no
    // sum, silently, and reads nothing.
    const TestImages::CountingLeaf doubles(ImageDescriptor(PixelType::Double, Eigen::Vector3i(3, 1, 1)));
    EXPECT_EQ(doubles.sum(), Eigen::VectorXd::Constant(1, 3.0));
    const TestImages::CountingLeaf unlisted(ImageDescriptor(static_cast<PixelType>(5127), Eigen::Vector3i(3, 1, 1)));
    ScopedLogCapture log;
    EXPECT_EQ(unlisted.sum().size(), 0);
    EXPECT_EQ(unlisted.counts().voxels, 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST(ReductionWrapperTplTest, ImagesThatCannotBeReadOnTheSummedGridAreRefused)
{
    const Eigen::Vector3i dims(4, 3, 2);
    auto floats = mixedImage(dims, 1);
    auto doubles = mixedImage(dims, 1, PixelType::Double);
    auto elsewhere = mixedImage(Eigen::Vector3i(4, 3, 1), 1);
    ScopedLogCapture log;
    // The first image decides float: the double image has no float memory copy to read.
    EXPECT_EQ((Array<SharedImage>(*floats) * Array<SharedImage>(*doubles)).sum().size(), 0);
    EXPECT_EQ((Array<SharedImage>(*floats) * Array<SharedImage>(*elsewhere)).sum().size(), 0);
    // The summed grid is the coordinates' here, which the weight is not on.
    EXPECT_EQ((combineChannels(makeCoordinates(*floats, CoordinateType::World), 1.0) *
               broadcast(Array<SharedImage>(*elsewhere), 4))
                  .sum()
                  .size(),
              0);
    EXPECT_EQ(log.messages(Log::Warning).size(), 3u);
    EXPECT_EQ((Array<SharedImage>(*floats) * Array<SharedImage>(*floats)).sum().size(), 1);
}
