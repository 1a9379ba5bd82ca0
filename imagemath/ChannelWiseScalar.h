#pragma once

#include "imagemath/ChannelWiseScalarGl.h"
#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/PixelType.h"
#include "platform/imagemath/ExprInterface.h"

#include <Eigen/Core>

#include <cstddef>

namespace Revududu::ImageMath
{
/// Constant leaf with one value per channel (N = 3 or 4): channel c of every voxel is value c.
/// On the GPU it is a vecN uniform (see ChannelWiseScalarGl). Only targets of at most N
/// channels can be filled from it.
template <class T, int N>
class ChannelWiseScalar : public ExprBaseTpl<ChannelWiseScalar<T, N>>,
                          public ExprInterface,
                          public internal::ChannelWiseScalarGl<ChannelWiseScalar<T, N>>
{
    static_assert(N == 3 || N == 4, "channel-wise constants have 3 or 4 channels");

public:
    using ValueType = T;
    using Values = Eigen::Matrix<T, N, 1>;
    static constexpr int size = N;
    static constexpr bool readsVoxel = false;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = N;

    explicit ChannelWiseScalar(const Values& values)
        : m_values(values)
    {
    }

    const Values& values() const { return m_values; }

    /// A 1 × 1 × 1 image of N channels of T's pixel type, spacing 1, no intensity mapping.
    ImageDescriptor imgDesc() const override { return ImageDescriptor(Utils::pixelTypeId<T>(), Eigen::Vector3i::Ones(), N); }
    int numImgs() const override { return 0; }
    DeviceStrategy deviceStrategy() const override { return DeviceStrategy::FollowData; }

    double eval(std::size_t, const Eigen::Vector4i& position) const
    {
        return static_cast<double>(m_values[position[3]]);
    }
    template <int M>
    [[gnu::always_inline]] void evalVoxel(std::size_t, const Eigen::Vector4i&, int channels, double* out,
                                          internal::VoxelFrame* = nullptr) const
    {
        internal::forEachChannel<M>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = static_cast<double>(m_values[c]); });
    }
    /// True for targets of at most N channels.
    bool readableFor(const ImageDescriptor& grid) const { return grid.channels <= N; }

    template <class U>
    ChannelWiseScalar convertToMemImgExpr() const
    {
        return *this;
    }
    ChannelWiseScalar convertToSharedImgExpr(std::size_t) const { return *this; }

private:
    Values m_values;
};

/// Not a node: the key under which the naming pass counts all channel-wise constants of T.
template <class T>
class ChannelWiseScalar<T, -1>
{
};
}    // namespace Revududu::ImageMath
