#pragma once

#include "imagemath/ArrayFwd.h"
#include "imagemath/ArrayGl.h"
#include "imagemath/ArraySettings.h"
#include "imagemath/AssignLoop.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/TypedImage.h"
#include "platform/imagemath/ArrayBase.h"

#include <type_traits>

namespace Revududu::ImageMath
{
namespace internal
{
template <class Img, class T>
concept TypedImageForm = std::is_same_v<std::remove_const_t<Img>, TypedImage<T>>;

/// Reports an assignment that was refused because its expression reads elements that are not
/// there (an image without a memory copy of the target's element type, or of another size).
void logRefusedAssignment();
}    // namespace internal

/// Image leaf over a memory image of element type T: the typed form that the CPU loop reads and
/// writes. Img is TypedImage<T>, or TypedImage<T> const for a leaf that is only read.
///
/// Reading element i gives the stored value converted exactly to double and, unless the raw
/// flag is set, mapped by the image's shift and scale (s / scale − shift). The image is not
/// owned; a leaf without an image (a conversion that found no memory copy of type T) reads
/// nothing and is refused by every assignment.
template <class Img, class T>
    requires internal::TypedImageForm<Img, T>
class Array<Img, T, false> : public ExprBaseTpl<Array<Img, T, false>>,
                             public internal::ArrayBase,
                             public internal::ArrayGl<Array<Img, T, false>>
{
public:
    using Element = T;
    using Pointer = std::conditional_t<std::is_const_v<Img>, const T*, T*>;
    static constexpr bool isImageLeaf = true;
    static constexpr bool readsVoxel = true;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = 0;

    explicit Array(Img* image, bool raw = false, MagFilter magFilter = MagFilter::Nearest,
                   Wrap wrap = Wrap::ClampToEdge, const Eigen::Vector4f& borderColor = Eigen::Vector4f::Zero())
        : Array(image, internal::ArraySettings{raw, magFilter, wrap, borderColor})
    {
    }
    Array(Img* image, const internal::ArraySettings& settings)
        : m_image(image)
        , m_data(image ? image->pointer() : nullptr)
        , m_settings(settings)
    {
        if (image && !settings.raw)
        {
            m_shift = image->descriptor().shift;
            m_scale = image->descriptor().scale;
        }
        m_unmapped = m_shift == 0.0 && m_scale == 1.0;
    }
    Array(const Array& other)
        : Array(other.m_image, other.m_settings)
    {
    }

    /// Copies the pixels of `other` into this leaf's image.
    Array& operator=(const Array& other)
        requires(!std::is_const_v<Img>)
    {
        assignFrom(other);
        return *this;
    }

    /// Evaluates `expr` into this leaf's image.
    template <class E>
        requires(!std::is_const_v<Img>)
    Array& operator=(const ExprBaseTpl<E>& expr)
    {
        assignFrom(expr);
        return *this;
    }

    /// Evaluates `expr` into this leaf's image; false, writing nothing, when the leaf has no
    /// image, the image has no elements, or the expression cannot be read on its grid.
    template <class E>
        requires(!std::is_const_v<Img>)
    bool assignFrom(const ExprBaseTpl<E>& expr)
    {
        return m_image && assignFrom(expr, VoxelRegion::whole(m_image->descriptor().dimensions()));
    }

    /// Evaluates `expr` into the voxels of `region` of this leaf's image (all their channels);
    /// the other elements are neither read as the target nor written. False, writing nothing,
    /// as above, and when the region is empty or does not lie within the grid.
    template <class E>
        requires(!std::is_const_v<Img>)
    bool assignFrom(const ExprBaseTpl<E>& expr, const VoxelRegion& region)
    {
        if (!m_image)
            return false;
        const ImageDescriptor& d = m_image->descriptor();
        if (d.numberOfElements() == 0 || region.isEmpty() || !region.fitsIn(d.dimensions()))
            return false;
        if (!expr.derived().readableFor(d))
        {
            internal::logRefusedAssignment();
            return false;
        }
        internal::assignTyped(expr.derived(), internal::assignTarget(d, m_image->pointer(), m_settings.raw, region));
        return true;
    }

    ImageDescriptor imgDesc() const override { return m_image ? m_image->descriptor() : ImageDescriptor(); }
    int numImgs() const override { return 1; }
    DeviceStrategy deviceStrategy() const override { return DeviceStrategy::CpuOnly; }
    bool elementTypeDecidedAtRunTime() const override { return false; }

    [[gnu::always_inline]] double eval(std::size_t i, const Eigen::Vector4i&) const
    {
        const double stored = static_cast<double>(m_data[i]);
        // Shift 0 and scale 1 (and raw leaves) read every value unchanged; skipping the
        // division then gives the same value much faster.
        if (m_unmapped)
            return stored;
        return stored / m_scale - m_shift;
    }
    /// The `channels` elements of voxel `voxel`, read as eval() reads them.
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t voxel, const Eigen::Vector4i&, int channels, double* out,
                                          internal::VoxelFrame* = nullptr) const
    {
        const Pointer elements = m_data + voxel * std::size_t(N > 0 ? N : channels);
        if (m_unmapped)
            internal::forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = static_cast<double>(elements[c]); });
        else
            internal::forEachChannel<N>(
                channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = static_cast<double>(elements[c]) / m_scale - m_shift; });
    }

    /// True when the leaf has the elements a target of this layout reads: same grid and
    /// channel count.
    bool readableFor(const ImageDescriptor& grid) const
    {
        if (!m_image)
            return false;
        const ImageDescriptor& d = m_image->descriptor();
        return d.width == grid.width && d.height == grid.height && d.slices == grid.slices &&
               d.channels == grid.channels;
    }
    /// True when reading gives the stored values unchanged.
    bool readsUnmapped() const { return m_unmapped; }

    Img* image() const { return m_image; }
    Pointer data() const { return m_data; }
    bool raw() const { return m_settings.raw; }
    internal::ArraySettings& settings() { return m_settings; }
    const internal::ArraySettings& settings() const { return m_settings; }

private:
    Img* m_image;
    Pointer m_data;
    internal::ArraySettings m_settings;
    double m_shift = 0.0;
    double m_scale = 1.0;
    bool m_unmapped = true;
};
}    // namespace Revududu::ImageMath
