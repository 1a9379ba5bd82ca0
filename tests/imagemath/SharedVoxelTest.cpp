/*
 * Checks that a leaf held several times in an expression tree computes its values once per voxel,
 * and that this sharing leaves the results unchanged. Counted wraps a leaf and raises an atomic
 * counter, common to its copies, whenever the wrapped leaf really computes. Each test assigns a
 * tree to an image, then compares the counter with the number of voxels and the pixels with known
 * values or with an unshared evaluation. The counter is set back to zero between assignments,
 * because it outlives the trees that use it.
 */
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
#include <type_traits>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// A leaf E that counts how often it computes a voxel's values: its copies share them through
// the voxel frame under Kind, and as lanes, as the library's leaves do; E computes them.
template <class E, internal::SharedVoxelKind Kind>
class Counted : public E
{
public:
    // Copies of this object keep the same counter through the shared pointer, so evaluations on
    // different OpenMP threads add up in one place. m_shared is not passed in: each leaf built
    // here starts with an identity of its own, which only its copies take over.
    Counted(const E& leaf, std::shared_ptr<std::atomic<int>> computed)
        : E(leaf)
        , m_computed(std::move(computed))
    {
    }

    template <int N>
    void evalVoxel(std::size_t voxel, const Eigen::Vector4i& p, int channels, double* out,
                   internal::VoxelFrame* frame = nullptr) const
    {
        // The callback runs only when the values for this voxel are not already in the frame, so a
        // reused voxel leaves the counter as it is. E is called without the frame, which keeps the
        // sharing at this level.
        m_shared.template evalVoxel<N, Kind>(channels, out, frame, [&](double* values) {
            ++*m_computed;
            E::template evalVoxel<N>(voxel, p, channels, values);
        });
    }
    template <int N, std::size_t K>
    static void evalLanes(const internal::Lanes<Counted, K>& lanes, std::size_t voxel, const Eigen::Vector4i& p,
                          int channels, double* out, int stride, internal::VoxelFrame* frame)
    {
        // Lanes count as the same leaf when their m_shared identities agree, not when their values
        // happen to match. Two equal leaves built separately are therefore evaluated separately.
        const bool same = internal::lanesAgree(lanes, [](const Counted& c) { return c.m_shared.identity(); });
        internal::evalCopiedLanes<N, K>(lanes, same, voxel, p, channels, out, stride, frame);
    }
    template <class U>
    auto convertToMemImgExpr() const
    {
        // Conversion can change the leaf's type, so the converted leaf is wrapped in a new Counted
        // with the same counter. The const of the local variable has to be stripped from its type
        // before it can serve as E.
        const auto leaf = E::template convertToMemImgExpr<U>();
        Counted<std::remove_const_t<decltype(leaf)>, Kind> typed(leaf, m_computed);
        // Without this copy, two copies of one leaf would get different identities on conversion,
        // and each voxel would be computed twice.
        typed.m_shared = m_shared;
        return typed;
    }

private:
    // The converted leaf is another instantiation of this template, and its private m_shared is
    // written in convertToMemImgExpr.
    template <class, internal::SharedVoxelKind>
    friend class Counted;

    std::shared_ptr<std::atomic<int>> m_computed;
    internal::SharedVoxel m_shared;
};

// One channel computed from the voxel's position.
class PositionSum : public Scalar<double>
{
public:
    // True because the value depends on p, unlike that of the constant Scalar it derives from.
    static constexpr bool readsVoxel = true;

    PositionSum()
        : Scalar<double>(0.0)
    {
    }

    // The axes weigh 1, 10 and 100, so mixed-up coordinates show in the value: voxel (1, 2, 3)
    // gives 1 + 20 + 300 = 321.
    double eval(std::size_t, const Eigen::Vector4i& p) const { return p[0] + 10.0 * p[1] + 100.0 * p[2]; }
    template <int N>
    void evalVoxel(std::size_t voxel, const Eigen::Vector4i& p, int channels, double* out,
                   internal::VoxelFrame* = nullptr) const
    {
        for (int c = 0; c < channels; ++c)
            out[c] = eval(voxel, p);
    }
    template <class U>
    PositionSum convertToMemImgExpr() const
    {
        // The value is computed in double from the position alone, so the element type U makes no
        // difference.
        return *this;
    }
};

using CountedPosition = Counted<PositionSum, internal::SharedVoxelKind::Position>;

constexpr int kEdge = 12;

// Assigns a + b to a one-channel double image and returns a copy of its elements. Whether a and b
// are copies of one leaf or were built apart decides how often the counter rises.
std::vector<double> assignTwice(const CountedPosition& a, const CountedPosition& b)
{
    TypedImage<double> target(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Constant(kEdge), 1));
    Array<TypedImage<double>, double, false>{&target} = internal::BinaryOpTpl<ImgOps::add, CountedPosition, CountedPosition>(a, b);
    return std::vector<double>(target.pointer(), target.pointer() + target.size());
}
}    // namespace

TEST(SharedVoxelTest, ACopyHeldTwiceIsEvaluatedOncePerVoxelOnEveryThread)
{
    for (int threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        // The thread count outlasts the test, so it is saved here and put back at the end of the
        // loop body.
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto computed = std::make_shared<std::atomic<int>>(0);
        const CountedPosition leaf(PositionSum(), computed);
        const std::vector<double> shared = assignTwice(leaf, leaf);
        // 12³ = 1728 evaluations, although the sum reads the leaf twice per voxel.
        EXPECT_EQ(computed->load(), kEdge * kEdge * kEdge);

        computed->store(0);
        const std::vector<double> separate = assignTwice(leaf, CountedPosition(PositionSum(), computed));
        EXPECT_EQ(computed->load(), 2 * kEdge * kEdge * kEdge) << "leaves made apart are evaluated apart";
        EXPECT_EQ(shared, separate);
        // The index is that of voxel (1, 2, 3), 144 · 3 + 12 · 2 + 1 = 457, where both operands
        // are 321.
        EXPECT_EQ(shared[std::size_t(kEdge * kEdge * 3 + kEdge * 2 + 1)], 2 * 321.0);
        omp_set_num_threads(before);
    }
}

TEST(SharedVoxelTest, TheDenseDeformationDisplacementComputesPositionAndSampleOncePerVoxelWithoutChangingAValue)
{
    // The pattern repeats every 17 elements. Steps of one channel, one voxel in x (3), in y (15)
    // or in z (60) are not multiples of 17, so neighbours differ and a wrong index changes the
    // samples.
    auto field = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(5, 4, 3), 3),
                                              [](std::size_t i) { return 0.1 * double(i % 17) - 0.7; });
    auto target = TestImages::makeImage<float>(Eigen::Vector3i(9, 8, 10), 3);
    const int voxels = 9 * 8 * 10;
    const ScaledIso3 a({1, 0, 0}, Eigen::Matrix3d::Identity(), {0.5, 0, 0}, 1.5);
    const auto d = denseDeformationDisplacement(*target, a, ScaledIso3(), ScaledIso3(), *field);
    // The library's tree with leaves that count: the position, read by the three mapped
    // channels and subtracted, and the field sample, read by the three channels, are each
    // computed once per voxel on every thread.
    auto positions = std::make_shared<std::atomic<int>>(0);
    auto samples = std::make_shared<std::atomic<int>>(0);
    // The two callbacks replace the position leaf and the sample leaf by counting ones; the rest
    // of the tree is built by the library function.
    const auto counted = internal::denseDeformationDisplacementOver(
        *target, a, ScaledIso3(), ScaledIso3(), *field,
        [&](const VoxelPosition& p) {
            return Counted<VoxelPosition, internal::SharedVoxelKind::Position>(p, positions);
        },
        [&](const ResampledField& s) {
            return Counted<ResampledField, internal::SharedVoxelKind::Resampled>(s, samples);
        });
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
                    // Channels run fastest, then x, y and z: voxel (1, 2, 3), channel 0 is element
                    // ((3 · 8 + 2) · 9 + 1) · 3 = 705.
                    const std::size_t i = ((std::size_t(z) * 8 + std::size_t(y)) * 9 + std::size_t(x)) * 3 + std::size_t(c);
                    alone.push_back(float(typed.eval(i, Eigen::Vector4i(x, y, z, c))));
                }
    EXPECT_EQ(shared, alone);

    // Results do not depend on the thread count, nor on the leaves counting.
    std::vector<std::vector<float>> results;
    for (int threads : {1, 3, 8})
    {
        SCOPED_TRACE(threads);
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        Array<SharedImage> leaf(*target);
        // This run goes through PolyWrapper, the counting run below through the typed assignment;
        // both write to the same target, so the values are copied out in between.
        internal::PolyWrapper(d).eval(leaf);
        results.push_back(TestImages::values<float>(*target));

        positions->store(0);
        samples->store(0);
        const auto countedOnFloats = counted.convertToMemImgExpr<float>();
        ASSERT_TRUE(Array<SharedImage>(*target).convertToMemImgExpr<float>().assignFrom(countedOnFloats));
        EXPECT_EQ(positions->load(), voxels);
        EXPECT_EQ(samples->load(), voxels);
        EXPECT_EQ(TestImages::values<float>(*target), shared);
        omp_set_num_threads(before);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(SharedVoxelTest, TheRowsOfACombinationShareTheirOperands)
{
    // Two rows of one type over copies of one leaf: the combination evaluates them as lanes,
    // the leaf once per voxel; rows over leaves made apart evaluate each.
    auto computed = std::make_shared<std::atomic<int>>(0);
    const CountedPosition leaf(PositionSum(), computed);
    using Row = internal::BinaryOpTpl<ImgOps::mult, CountedPosition, Scalar<double>>;
    // One channel per row, interleaved: element 2 · voxel comes from the first row and the next
    // element from the second.
    TypedImage<double> target(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Constant(kEdge), 2));
    Array<TypedImage<double>, double, false>{&target} = combineChannels(Row(leaf, Scalar<double>(2.0)), Row(leaf, Scalar<double>(-1.0)));
    EXPECT_EQ(computed->load(), kEdge * kEdge * kEdge);
    const std::size_t voxel = std::size_t(kEdge * kEdge * 3 + kEdge * 2 + 1);
    EXPECT_EQ(target.pointer()[2 * voxel], 642.0);
    EXPECT_EQ(target.pointer()[2 * voxel + 1], -321.0);

    computed->store(0);
    // The second row now holds a leaf of its own with the same counter, so the total doubles to
    // 3456 while the values stay the same.
    Array<TypedImage<double>, double, false>{&target} =
        combineChannels(Row(leaf, Scalar<double>(2.0)), Row(CountedPosition(PositionSum(), computed), Scalar<double>(-1.0)));
    EXPECT_EQ(computed->load(), 2 * kEdge * kEdge * kEdge);
    EXPECT_EQ(target.pointer()[2 * voxel + 1], -321.0);
}
