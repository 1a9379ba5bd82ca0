#include "imagemath/Array.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/DenseDeformationDisplacement.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/Scalar.h"
#include "imagemath/SharedVoxel.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// A one-channel leaf whose value is computed from the voxel's position, counting how often
// that is done; its copies share one identity, as those of the coordinates do.
class CountingLeaf : public Scalar<double>
{
public:
    static constexpr bool readsVoxel = true;

    explicit CountingLeaf(std::shared_ptr<std::atomic<int>> computed)
        : Scalar<double>(0.0)
        , m_computed(std::move(computed))
    {
    }

    double eval(std::size_t, const Eigen::Vector4i& p) const
    {
        ++*m_computed;
        return value(p);
    }
    template <int N>
    void evalVoxel(std::size_t, const Eigen::Vector4i& p, int channels, double* out,
                   internal::VoxelFrame* frame = nullptr) const
    {
        m_shared.template evalVoxel<N, internal::SharedVoxelKind::Position>(channels, out, frame, [&](double* values) {
            ++*m_computed;
            for (int c = 0; c < channels; ++c)
                values[c] = value(p);
        });
    }
    template <class U>
    CountingLeaf convertToMemImgExpr() const
    {
        return *this;
    }

private:
    static double value(const Eigen::Vector4i& p) { return p[0] + 10.0 * p[1] + 100.0 * p[2]; }

    std::shared_ptr<std::atomic<int>> m_computed;
    internal::SharedVoxel m_shared;
};

constexpr int kEdge = 12;

std::vector<double> assignTwice(const CountingLeaf& a, const CountingLeaf& b)
{
    TypedImage<double> target(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Constant(kEdge), 1));
    Array<TypedImage<double>, double, false>{&target} = internal::BinaryOpTpl<ImgOps::add, CountingLeaf, CountingLeaf>(a, b);
    return std::vector<double>(target.pointer(), target.pointer() + target.size());
}
}    // namespace

TEST(SharedVoxelTest, ACopyHeldTwiceIsEvaluatedOncePerVoxelOnEveryThread)
{
    for (int threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto computed = std::make_shared<std::atomic<int>>(0);
        const CountingLeaf leaf(computed);
        const std::vector<double> shared = assignTwice(leaf, leaf);
        EXPECT_EQ(computed->load(), kEdge * kEdge * kEdge);

        computed->store(0);
        const std::vector<double> separate = assignTwice(leaf, CountingLeaf(computed));
        EXPECT_EQ(computed->load(), 2 * kEdge * kEdge * kEdge) << "leaves made apart are evaluated apart";
        EXPECT_EQ(shared, separate);
        EXPECT_EQ(shared[std::size_t(kEdge * kEdge * 3 + kEdge * 2 + 1)], 2 * 321.0);
        omp_set_num_threads(before);
    }
}

TEST(SharedVoxelTest, TheDenseDeformationDisplacementSharesItsPositionAndSampleWithoutChangingAValue)
{
    auto field = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(5, 4, 3), 3),
                                              [](std::size_t i) { return 0.1 * double(i % 17) - 0.7; });
    auto target = TestImages::makeImage<float>(Eigen::Vector3i(9, 8, 10), 3);
    const ScaledIso3 a({1, 0, 0}, Eigen::Matrix3d::Identity(), {0.5, 0, 0}, 1.5);
    const auto d = denseDeformationDisplacement(*target, a, ScaledIso3(), ScaledIso3(), *field);
    // Results do not depend on the thread count.
    std::vector<std::vector<float>> results;
    for (int threads : {1, 3, 8})
    {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        Array<SharedImage> leaf(*target);
        internal::PolyWrapper(d).eval(leaf);
        results.push_back(TestImages::values<float>(*target));
        omp_set_num_threads(before);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);

    // The CPU loop, sharing through the voxel frame, against element by element, where every
    // node evaluates on its own: the same values.
    const auto typed = d.convertToMemImgExpr<float>();
    ASSERT_TRUE(Array<SharedImage>(*target).convertToMemImgExpr<float>().assignFrom(typed));
    const std::vector<float> shared = TestImages::values<float>(*target);
    std::vector<float> alone;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const std::size_t i = ((std::size_t(z) * 8 + std::size_t(y)) * 9 + std::size_t(x)) * 3 + std::size_t(c);
                    alone.push_back(float(typed.eval(i, Eigen::Vector4i(x, y, z, c))));
                }
    EXPECT_EQ(shared, alone);
}

TEST(SharedVoxelTest, TheRowsOfACombinationShareTheirOperands)
{
    // Two rows of one type over copies of one leaf: the combination evaluates them as lanes,
    // the leaf once per voxel; rows over leaves made apart evaluate each.
    auto computed = std::make_shared<std::atomic<int>>(0);
    const CountingLeaf leaf(computed);
    using Row = internal::BinaryOpTpl<ImgOps::mult, CountingLeaf, Scalar<double>>;
    TypedImage<double> target(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Constant(kEdge), 2));
    Array<TypedImage<double>, double, false>{&target} = combineChannels(Row(leaf, Scalar<double>(2.0)), Row(leaf, Scalar<double>(-1.0)));
    EXPECT_EQ(computed->load(), kEdge * kEdge * kEdge);
    const std::size_t voxel = std::size_t(kEdge * kEdge * 3 + kEdge * 2 + 1);
    EXPECT_EQ(target.pointer()[2 * voxel], 642.0);
    EXPECT_EQ(target.pointer()[2 * voxel + 1], -321.0);

    computed->store(0);
    Array<TypedImage<double>, double, false>{&target} =
        combineChannels(Row(leaf, Scalar<double>(2.0)), Row(CountingLeaf(computed), Scalar<double>(-1.0)));
    EXPECT_EQ(computed->load(), 2 * kEdge * kEdge * kEdge);
    EXPECT_EQ(target.pointer()[2 * voxel + 1], -321.0);
}
