#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/ScalarGl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/PixelType.h"
#include "platform/imagemath/ExprInterface.h"

#include <Eigen/Core>

#include <cstddef>

namespace Revududu::ImageMath
{
/// Constant leaf: one value (of type T, double or float) for every voxel and channel. On the
/// GPU it is a float uniform (see ScalarGl).
template <class T>
class Scalar : public ExprBaseTpl<Scalar<T>>, public ExprInterface, public internal::ScalarGl<Scalar<T>>
{
public:
    using ValueType = T;
    static constexpr bool readsVoxel = false;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = 1;

    explicit Scalar(T value)
        : m_value(value)
    {
    }

    const T& value() const { return m_value; }

    /// A 1 × 1 × 1 single-channel image of T's pixel type, spacing 1, no intensity mapping.
    ImageDescriptor imgDesc() const override
    {
        ImageDescriptor d(Utils::imageTypeId<T>(), Eigen::Vector3i::Ones(), 1);
        return d;
    }
    int numImgs() const override { return 0; }
    DeviceStrategy deviceStrategy() const override { return DeviceStrategy::FollowData; }

    double eval(std::size_t, const Eigen::Vector4i&) const { return static_cast<double>(m_value); }
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t, const Eigen::Vector4i&, int channels, double* out,
                                          internal::VoxelFrame* = nullptr) const
    {
        internal::forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = static_cast<double>(m_value); });
    }
    bool readableFor(const ImageDescriptor&) const { return true; }

    /// The typed and per-frame forms of a constant are copies of it (name and value kept).
    template <class U>
    Scalar convertToMemImgExpr() const
    {
        return *this;
    }
    Scalar convertToSharedImgExpr(std::size_t) const { return *this; }

private:
    T m_value;
};
}    // namespace Revududu::ImageMath
