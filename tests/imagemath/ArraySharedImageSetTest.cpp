/*
 * Filling, copying or adding into an Array over a SharedImageSet runs frame by frame, and pixels,
 * memRevision and memSyncCount are read back to tell what happened to each frame. A completed
 * write raises a frame's revision from 0 to 1, while the sync count separates frames handed to a
 * worker, which are synchronised first, from those evaluated on the calling thread. Two operands
 * that throw at different stages show what the remaining frames hold once the exception arrives.
 * New frames start as zeros, so a 0 marks a frame nothing wrote to.
 */
#include "imagemath/Array.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"
#include "imagemath/Scalar.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
template <class T>
SharedImageSet makeSet(int frames, const Eigen::Vector3i& dims = Eigen::Vector3i(3, 2, 2))
{
    SharedImageSet set;
    for (int i = 0; i < frames; ++i)
        set.add(TestImages::makeImage<T>(dims));
    return set;
}

// A fill whose form for one frame cannot be made: the assignment fails on that frame.
class FailsOnFrame : public ExprBaseTpl<FailsOnFrame>
{
public:
    FailsOnFrame(double value, std::size_t failingFrame)
        : m_value(value)
        , m_failingFrame(failingFrame)
    {
    }
    // Returning a plain Scalar leaves only this step able to fail: a frame that gets past it is
    // filled normally with m_value.
    Scalar<double> convertToSharedImgExpr(std::size_t i) const
    {
        if (i == m_failingFrame)
            throw std::runtime_error("no form for this frame");
        return Scalar<double>(m_value);
    }

private:
    double m_value;
    std::size_t m_failingFrame;
};

// A constant whose typed form for frame `failingFrame` cannot be made off the calling thread:
// the frame's task fails while the calling thread goes on.
class FailsInTask : public Scalar<double>
{
public:
    explicit FailsInTask(std::size_t failingFrame)
        : Scalar<double>(1.0)
        , m_failingFrame(failingFrame)
    {
    }
    // The copy keeps m_caller, because the member's initialiser runs only in the explicit
    // constructor. The result must stay a FailsInTask; as a Scalar<double> it would lose m_failing
    // and the throwing conversion below.
    FailsInTask convertToSharedImgExpr(std::size_t i) const
    {
        FailsInTask frame(*this);
        frame.m_failing = i == m_failingFrame;
        return frame;
    }
    // Hides the base's member of the same name instead of overriding it, so it is reached only
    // through the static type FailsInTask. On success it returns just the Scalar part.
    template <class U>
    Scalar<double> convertToMemImgExpr() const
    {
        // Both conditions are needed: without the thread test, a conversion of the failing frame
        // on the calling thread would throw as well.
        if (m_failing && std::this_thread::get_id() != m_caller)
            throw std::runtime_error("no typed form on a worker");
        return *this;
    }

private:
    std::size_t m_failingFrame;
    bool m_failing = false;
    // Taken where the operand is constructed, so the test has to build it on the thread that runs
    // the assignment.
    std::thread::id m_caller = std::this_thread::get_id();
};

// T has to be the frame's element type. The comparison is exact, which works because the values
// used, such as 2.5 and −1, have exact float forms.
template <class T>
bool frameHolds(SharedImage& frame, T value)
{
    const T* e = TestImages::elements<T>(frame);
    return std::all_of(e, e + frame.descriptor().numberOfElements(), [&](T v) { return v == value; });
}
}    // namespace

TEST(ArraySharedImageSetTest, OnlySelectedFramesAreWritten)
{
    SharedImageSet set = makeSet<float>(3);
    set.setSelection(Selection({1}));
    // The braces make a temporary leaf that refers to the set, so assigning to it writes the set's
    // pixels.
    Array<SharedImageSet>{set} = Scalar<double>(2.5);
    EXPECT_TRUE(frameHolds<float>(*set.get(0), 0.0f));
    EXPECT_TRUE(frameHolds<float>(*set.get(1), 2.5f));
    EXPECT_TRUE(frameHolds<float>(*set.get(2), 0.0f));
    // Revision 0 shows that frame 0 was skipped, not rewritten with its old value.
    EXPECT_EQ(set.get(0)->memRevision(), 0u);
    EXPECT_EQ(set.get(1)->memRevision(), 1u);

    set.setSelection(Selection());    // nothing selected: every frame counts
    Array<SharedImageSet>{set} = Scalar<double>(-1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frameHolds<float>(*set.get(i), -1.0f)) << i;
}

TEST(ArraySharedImageSetTest, FramesWithoutGpuCopyAreEvaluatedByWorkerTasks)
{
    // A frame handed to a worker is synchronised on the calling thread first; a frame evaluated
    // on the calling thread (strategy FollowData with a GPU copy) is not.
    SharedImageSet set = makeSet<float>(4, Eigen::Vector3i(2, 2, 10));
    // Called for its effect: frames 1 and 3 now have a GPU copy, while 0 and 2 have none.
    set.get(1)->gl();
    set.get(3)->gl();
    Array<SharedImageSet>{set} = Scalar<double>(3.0);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frameHolds<float>(*set.get(i), 3.0f));
        // Frames 0 and 2 go to workers and count one synchronisation each; 1 and 3 stay on the
        // calling thread and count none.
        EXPECT_EQ(set.get(i)->memSyncCount(), i % 2 == 0 ? 1u : 0u);
        EXPECT_EQ(set.get(i)->memRevision(), 1u);
    }
}

TEST(ArraySharedImageSetTest, AWrapperThatPrefersTheGpuKeepsGpuCapableFramesOnTheCallingThread)
{
    // The wrapper replaces the strategy of the fill inside it and leaves the value 5 alone.
    const internal::DeviceStrategyWrapperTpl<Scalar<double>> fill(Scalar<double>(5.0), DeviceStrategy::PreferGpu);

    SharedImageSet floats = makeSet<float>(2);
    Array<SharedImageSet>{floats} = fill;
    EXPECT_TRUE(frameHolds<float>(*floats.get(1), 5.0f));
    // The counts are unsigned, so a sum of 0 means neither frame was synchronised, although no GPU
    // copy was requested beforehand.
    EXPECT_EQ(floats.get(0)->memSyncCount() + floats.get(1)->memSyncCount(), 0u);

    SharedImageSet ints = makeSet<int>(2);    // 32-bit integer frames stay on the CPU
    Array<SharedImageSet>{ints} = fill;
    EXPECT_TRUE(frameHolds<int>(*ints.get(1), 5));
    EXPECT_EQ(ints.get(0)->memSyncCount() + ints.get(1)->memSyncCount(), 2u);
}

TEST(ArraySharedImageSetTest, ASetIsCopiedFrameByFrame)
{
    SharedImageSet source = makeSet<short>(3);
    for (int i = 0; i < 3; ++i)
        Array<SharedImage>{*source.get(i)} = Scalar<double>(10.0 * i);
    SharedImageSet target = makeSet<short>(3);
    Array<SharedImageSet> out(target);
    // Both sides have the same type, yet this must copy pixels. If it only rebound the leaf to
    // source, target would keep its zeros.
    out = Array<SharedImageSet>(source);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frameHolds<short>(*target.get(i), short(10 * i))) << i;
}

TEST(ArraySharedImageSetTest, AFailingAssignmentReturnsOnlyAfterTheFramesHandedToWorkersAreWritten)
{
    SharedImageSet set = makeSet<float>(4, Eigen::Vector3i(32, 32, 12));
    // Frame 3 comes last, so frames 0 to 2 can already be with workers when its form throws.
    // Returning before those tasks end would leave them writing into images the caller may read or
    // destroy.
    EXPECT_THROW(Array<SharedImageSet>{set} = FailsOnFrame(6.0, 3), std::runtime_error);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frameHolds<float>(*set.get(i), 6.0f));
        EXPECT_EQ(set.get(i)->memRevision(), 1u);
    }
    // The failing frame keeps its zeros: the exception comes before any of its pixels are
    // computed.
    EXPECT_TRUE(frameHolds<float>(*set.get(3), 0.0f));
}

TEST(ArraySharedImageSetTest, AnEmptySetIsLeftAlone)
{
    SharedImageSet empty;
    // A leaf over no images can still be built; assigning to it has no frame to visit, and must
    // neither throw nor add one.
    Array<SharedImageSet> leaf(empty);
    EXPECT_EQ(leaf.numImgs(), 0);
    leaf = Scalar<double>(1.0);
    EXPECT_EQ(empty.size(), 0);
}

TEST(ArraySharedImageSetTest, AOneImageOperandSetServesEveryFrameAndAShorterOneIsRefused)
{
    SharedImageSet one = makeSet<float>(1);
    Array<SharedImage>{*one.get(0)} = Scalar<double>(4.0);
    SharedImageSet target = makeSet<float>(3);
    // Each of the three target frames reads the operand's only image: 4 + 1 = 5.
    Array<SharedImageSet>{target} = Array<SharedImageSet>(one) + 1.0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frameHolds<float>(*target.get(i), 5.0f)) << i;

    // Frame 2 of a two-image operand does not exist: that frame is refused and not marked.
    SharedImageSet two = makeSet<float>(2);
    // Frames 0 and 1 find a partner and become 0 + 1 = 1; frame 2 has none, so it stays 0 and
    // accounts for the single warning.
    SharedImageSet three = makeSet<float>(3);
    ScopedLogCapture log;
    Array<SharedImageSet>{three} = Array<SharedImageSet>(two) + 1.0;
    EXPECT_TRUE(frameHolds<float>(*three.get(1), 1.0f));
    EXPECT_TRUE(frameHolds<float>(*three.get(2), 0.0f));
    EXPECT_EQ(three.get(2)->memRevision(), 0u);
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}

TEST(ArraySharedImageSetTest, ATaskThatFailsIsReportedAfterEveryOtherFrameIsWritten)
{
    // 32-bit integer frames all run as tasks; the one of frame 1 fails.
    SharedImageSet set = makeSet<int>(3, Eigen::Vector3i(32, 32, 12));
    using Sum = internal::BinaryOpTpl<ImgOps::add, Array<SharedImageSet>, FailsInTask>;
    // Naming the node's type keeps FailsInTask itself as the right operand. The set is both source
    // and target, so frames that succeed go from 0 to 0 + 1 = 1, and the worker's exception has to
    // reach this thread.
    EXPECT_THROW(Array<SharedImageSet>{set} = Sum(Array<SharedImageSet>(set), FailsInTask(1)), std::runtime_error);
    for (int i : {0, 2})
    {
        EXPECT_TRUE(frameHolds<int>(*set.get(i), 1)) << i;
        EXPECT_EQ(set.get(i)->memRevision(), 1u) << i;
    }
    EXPECT_TRUE(frameHolds<int>(*set.get(1), 0));
    EXPECT_EQ(set.get(1)->memRevision(), 0u);
}
