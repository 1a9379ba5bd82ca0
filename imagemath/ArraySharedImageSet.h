#pragma once

#include "imagemath/ArrayFwd.h"
#include "imagemath/ArrayGl.h"
#include "imagemath/ArraySettings.h"
#include "imagemath/ArraySharedImage.h"
#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "platform/core/DispatchThread.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ArrayBase.h"

#include <chrono>
#include <memory>

namespace Revududu::ImageMath
{
/// Image leaf over a host image set, evaluated frame by frame.
///
/// Assigning an expression evaluates it into every selected frame (nothing selected counts as
/// all selected) and returns when all are written. Frames the GPU may take are evaluated on the
/// calling thread; the others are evaluated on the CPU by tasks on a thread pool that lives
/// only for the one assignment and is joined before it returns, also when it ends by an
/// exception. Frames that are not selected are not touched.
///
/// The set is not owned: the caller keeps it alive while the leaf is used.
template <>
class Array<SharedImageSet, void, false> : public ExprBaseTpl<Array<SharedImageSet, void, false>>,
                                           public internal::ArrayBase,
                                           public internal::ArrayGl<Array<SharedImageSet, void, false>>
{
public:
    static constexpr bool isImageLeaf = true;
    static constexpr bool readsVoxel = true;
    static constexpr bool fixedElementType = false;
    static constexpr int fixedChannels = 0;

    explicit Array(SharedImageSet& set, bool raw = false, MagFilter magFilter = MagFilter::Nearest,
                   Wrap wrap = Wrap::ClampToEdge, const Eigen::Vector4f& borderColor = Eigen::Vector4f::Zero());
    Array(const Array& other);

    /// Copies the frames of `other`'s set into this leaf's set, frame by frame.
    Array& operator=(const Array& other) { return *this = static_cast<const ExprBaseTpl<Array>&>(other); }

    template <class E>
    Array& operator=(const ExprBaseTpl<E>& expr);

    /// The layout of the set's current image (a default descriptor for an empty set).
    ImageDescriptor imgDesc() const override;
    /// The number of images in the set.
    int numImgs() const override;
    DeviceStrategy deviceStrategy() const override { return m_strategy; }
    bool elementTypeDecidedAtRunTime() const override { return true; }

    /// The leaf of frame i (of the only frame when the set holds exactly one image), with this
    /// leaf's settings; without image when the set has no frame i.
    Array<SharedImage, void, false> convertToSharedImgExpr(std::size_t i) const;

    SharedImageSet* image() const { return m_set; }
    internal::ArraySettings& settings() { return m_settings; }
    const internal::ArraySettings& settings() const { return m_settings; }

private:
    SharedImageSet* m_set;
    internal::ArraySettings m_settings;
    DeviceStrategy m_strategy;
};

template <class E>
Array<SharedImageSet, void, false>& Array<SharedImageSet, void, false>::operator=(const ExprBaseTpl<E>& expr)
{
    const int frames = m_set->size();
    const Selection selection = m_set->selection();
    // Declared after everything the tasks read, so that even an exception joins the pool first.
    std::unique_ptr<Threading::ThreadPool> pool;
    for (int i = 0; i < frames; ++i)
    {
        if (!selection.isSelected(i, Selection::AllIfNone))
            continue;
        SharedImage& frame = *m_set->get(i);
        Array<SharedImage, void, false> frameLeaf(&frame, m_settings);
        const auto frameExpression = expr.derived().convertToSharedImgExpr(std::size_t(i));

        const DeviceStrategy leafStrategy = frameLeaf.deviceStrategy();
        const DeviceStrategy strategy =
            leafStrategy == DeviceStrategy::CpuOnly ? leafStrategy : frameExpression.deviceStrategy();
        // A frame that may go to the GPU runs on the calling thread; any other by a CPU task on
        // a worker thread, the frames in parallel. Its data are on the GPU when the frame is.
        if (sentToGpu(strategy, [&] { return frame.hasGl() != nullptr; }))
        {
            frameLeaf = frameExpression;
            continue;
        }
        // Whatever the host must do to give the images memory copies happens here, on the
        // calling thread, before a worker reads them.
        visitPixelType(frame.descriptor().pixelType, [&]<class V>() {
            (void)frameExpression.template convertToMemImgExpr<V>();
            return true;
        });
        frame.syncMem();
        // The frame's device is decided: its task goes straight to the CPU loop, without asking
        // the GPU evaluator again from a thread that has no context.
        const VoxelRegion whole = VoxelRegion::whole(frame.descriptor().dimensions());
        Threading::dispatchThread(
            [frameLeaf, frameExpression, whole]() mutable { frameLeaf.assignOnCpu(frameExpression, whole); }, pool);
    }
    if (pool)
        pool->waitUntilFinished(std::chrono::milliseconds(0));
    return *this;
}
}    // namespace Revududu::ImageMath
