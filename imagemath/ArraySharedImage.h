#pragma once

#include "imagemath/ArrayFwd.h"
#include "imagemath/ArrayGl.h"
#include "imagemath/ArraySettings.h"
#include "imagemath/ArrayTypedImage.h"
#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "platform/image/SharedImage.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/ArrayBase.h"

#include <memory>
#include <type_traits>

namespace Revududu::ImageMath
{
namespace internal
{
template <class Img, class T>
concept SharedImageForm =
    std::is_same_v<std::remove_const_t<Img>, SharedImage> && (std::is_void_v<T> || std::is_same_v<T, unsigned char>);
}

/// Image leaf over a host image (SharedImage), read and written (Img SharedImage) or only read
/// (SharedImage const). T is void when the element type is chosen at evaluation (the
/// target's), or unsigned char for a leaf that is always read as such.
///
/// Assigning an expression to the leaf evaluates it into the image: every tree is offered to
/// the host's GPU evaluator first, which decides from the tree's device strategy and where its
/// data lie (GlExpressionEvaluator::accepts); when it declines, the expression and the leaf are
/// converted to their typed forms for the element type of the image's memory copy and the CPU
/// loop runs. An image without a memory copy is left unchanged; the memory copy is announced as
/// changed only when the loop wrote it. An expression that cannot be read on the image's grid
/// (an image of another grid or channel count where the target's are read, see readableFor) is
/// not offered to the GPU: the CPU path refuses it, writing nothing.
///
/// The image is not owned: the caller keeps it alive while the leaf is used. A copy refers to
/// the same image, starts with the GLSL name "uninitialized" and derives its strategy anew.
template <class Img, class T>
    requires internal::SharedImageForm<Img, T>
class Array<Img, T, false> : public ExprBaseTpl<Array<Img, T, false>>,
                             public internal::ArrayBase,
                             public internal::ArrayGl<Array<Img, T, false>>
{
public:
    static constexpr bool isImageLeaf = true;
    static constexpr bool readsVoxel = true;
    /// The element type is the image's, known only at run time.
    static constexpr bool fixedElementType = false;
    static constexpr int fixedChannels = 0;

    explicit Array(Img& image, bool raw = false, MagFilter magFilter = MagFilter::Nearest,
                   Wrap wrap = Wrap::ClampToEdge, const Eigen::Vector4f& borderColor = Eigen::Vector4f::Zero())
        : Array(&image, internal::ArraySettings{raw, magFilter, wrap, borderColor})
    {
    }
    /// A leaf over `image`; a null image (a frame that a set does not have) reads nothing, and
    /// assigning to it writes nothing.
    Array(Img* image, const internal::ArraySettings& settings)
        : m_image(image)
        , m_settings(settings)
        , m_strategy(image ? internal::strategyForImage(image->descriptor()) : DeviceStrategy::CpuOnly)
    {
    }
    Array(const Array& other)
        : Array(other.m_image, other.m_settings)
    {
    }

    /// Copies the pixels of `other`'s image into this leaf's image.
    Array& operator=(const Array& other)
        requires(!std::is_const_v<Img>)
    {
        return *this = static_cast<const ExprBaseTpl<Array>&>(other);
    }

    /// Evaluates `expr` into the image (on the GPU or the CPU, see above).
    template <class E>
        requires(!std::is_const_v<Img>)
    Array& operator=(const ExprBaseTpl<E>& expr)
    {
        if (m_image)
            assign(expr, VoxelRegion::whole(m_image->descriptor().dimensions()));
        return *this;
    }

    /// Evaluates `expr` into the voxels of `region` of the image (all their channels) as
    /// operator= does into all of them; the other elements are neither read as the target nor
    /// written, on either device. An empty region, or one not lying within the grid, writes
    /// nothing. Where the caller knows that the value outside a region is the target's own, the
    /// region spares the work of the rest.
    template <class E>
        requires(!std::is_const_v<Img>)
    void assign(const ExprBaseTpl<E>& expr, const VoxelRegion& region)
    {
        const E& e = expr.derived();
        if (!m_image || region.isEmpty() || !region.fitsIn(m_image->descriptor().dimensions()))
            return;
        if (e.readableFor(m_image->descriptor()) && this->assignGl(e, region))
            return;
        assignOnCpu(expr, region);
    }

    /// Evaluates `expr` into the voxels of `region` as assign() does, by the CPU loop alone:
    /// for a caller that the GPU evaluator has taken the tree from and failed, which does not
    /// offer it again.
    template <class E>
        requires(!std::is_const_v<Img>)
    void assignOnCpu(const ExprBaseTpl<E>& expr, const VoxelRegion& region)
    {
        const std::shared_ptr<MemImage> mem = m_image ? m_image->sharedMem() : nullptr;
        if (!mem)
            return;
        const bool written = visitPixelType(mem->pixelType(), [&]<class V>() {
            const auto typedExpression = expr.derived().template convertToMemImgExpr<V>();
            auto typedTarget = convertToMemImgExpr<V>();
            return typedTarget.assignFrom(typedExpression, region);
        });
        if (written)
            m_image->setDirtyMem();
    }

    ImageDescriptor imgDesc() const override { return m_image ? m_image->descriptor() : ImageDescriptor(); }
    int numImgs() const override { return 1; }

    /// True when the image has the elements a target of this layout reads: same grid and
    /// channel count (the element type is the typed form's concern).
    bool readableFor(const ImageDescriptor& grid) const
    {
        if (!m_image)
            return false;
        const ImageDescriptor d = m_image->descriptor();
        return d.width == grid.width && d.height == grid.height && d.slices == grid.slices &&
               d.channels == grid.channels;
    }
    DeviceStrategy deviceStrategy() const override { return m_strategy; }
    /// True unless the leaf always reads its image as unsigned char.
    bool elementTypeDecidedAtRunTime() const override { return std::is_void_v<T>; }

    /// The typed leaf over the image's memory copy as TypedImage<U> (TypedImage<unsigned char>
    /// for an unsigned-char leaf, whatever U is), with this leaf's settings; without image when
    /// there is no memory copy of that element type.
    template <class U>
    auto convertToMemImgExpr() const
    {
        using V = std::conditional_t<std::is_void_v<T>, U, T>;
        using Typed = std::conditional_t<std::is_const_v<Img>, const TypedImage<V>, TypedImage<V>>;
        auto mem = m_image ? m_image->sharedMem() : nullptr;
        return Array<Typed, V, false>(dynamic_cast<Typed*>(mem.get()), m_settings);
    }

    /// The leaf in the form of frame i of an image set: a fresh leaf over the same image (a
    /// leaf over one image serves every frame).
    Array convertToSharedImgExpr(std::size_t) const { return Array(m_image, m_settings); }

    Img* image() const { return m_image; }
    internal::ArraySettings& settings() { return m_settings; }
    const internal::ArraySettings& settings() const { return m_settings; }

private:
    Img* m_image;
    internal::ArraySettings m_settings;
    DeviceStrategy m_strategy;
};
}    // namespace Revududu::ImageMath
