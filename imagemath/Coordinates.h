#pragma once

#include "imagemath/ExprBaseTpl.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/imagemath/CoordinatesGl.h"
#include "platform/imagemath/CoordinatesImpl.h"
#include "platform/imagemath/ExprInterface.h"

#include <Eigen/Core>

#include <cmath>
#include <cstddef>
#include <vector>

namespace Revududu::ImageMath
{
/// Leaf that gives every voxel its own position: channels x, y and z (channel 3 and beyond
/// give 1.0), by kind in world mm (the default), in the image's centred mm, scaled or as
/// voxel index (see CoordinateType), from the first grid it holds, for every image it spans.
/// Voxel positions are voxel centres: a grid of 4 voxels of 2 mm has its centred x at −3, −1,
/// 1 and 3 mm.
///
/// I tells the form: SharedImage const for expressions over shared images, TypedImage<T> const
/// for the typed CPU form. The leaf holds grids and matrices only, no image, so it stays valid
/// after the image it was made from is gone. Coordinates are values in double precision.
template <class I>
class Coordinates : public ExprBaseTpl<Coordinates<I>>,
                    public internal::CoordinatesImpl,
                    public ExprInterface,
                    public internal::CoordinatesGl
{
public:
    static constexpr bool readsVoxel = true;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = 0;

    /// Descriptors and matrices per image; `imageToWorld` maps centred mm to world mm,
    /// `second` is carried along for the GPU.
    Coordinates(std::vector<ImageDescriptor> descriptors, std::vector<Eigen::Matrix4d> imageToWorld,
                std::vector<Eigen::Matrix4d> second, const Eigen::Vector4d& vector, bool projection,
                CoordinateType kind)
        : internal::CoordinatesImpl(std::move(descriptors), std::move(imageToWorld), std::move(second), vector,
                                    projection, kind)
        , m_centreIndex(centreIndexOf(this->descriptors()))
    {
    }

    /// The first grid's layout.
    ImageDescriptor imgDesc() const override { return descriptors().empty() ? ImageDescriptor() : descriptors()[0]; }
    /// One per grid held.
    int numImgs() const override { return static_cast<int>(descriptors().size()); }
    DeviceStrategy deviceStrategy() const override { return DeviceStrategy::FollowData; }

    double eval(std::size_t, const Eigen::Vector4i& position) const
    {
        if (projection())
            return projected(position);
        if (position[3] > 2)
            return 1.0;
        if (kind() == CoordinateType::Scaled || kind() == CoordinateType::Index)
            return gridValue(position, position[3]);
        const Eigen::Vector3d c = centred(position);
        if (kind() == CoordinateType::CentredMillimetres)
            return c[position[3]];
        return world(c, position[3]);
    }

    /// The channels of one voxel: its position is computed once for all of them.
    ///
    /// The centred and world positions are computed whatever the kind, and the kind then picks
    /// the values: in a loop over a row of voxels the compiler can then keep everything that
    /// depends only on y and z out of the loop, which it may not do with arithmetic that only
    /// some kinds reach.
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t, const Eigen::Vector4i& position, int channels, double* out) const
    {
        const Eigen::Vector3d c = centred(position);
        const Eigen::Vector3d w(world(c, 0), world(c, 1), world(c, 2));
        if (projection())
        {
            const double value = projected(position);
            internal::forEachChannel<N>(channels, [&](int a) RIVIZED_VOXEL_INLINE { out[a] = value; });
            return;
        }
        const bool onGrid = kind() == CoordinateType::Scaled || kind() == CoordinateType::Index;
        const bool centredKind = kind() == CoordinateType::CentredMillimetres;
        // Picked channel by channel: a whole vector picked by kind would be read back through
        // memory.
        internal::forEachChannel<N>(channels, [&](int a) RIVIZED_VOXEL_INLINE {
            if (a > 2)
                out[a] = 1.0;
            else if (onGrid)
                out[a] = gridValue(position, a);
            else
                out[a] = centredKind ? c[a] : w[a];
        });
    }

    /// Any target grid: the value comes from the position alone.
    bool readableFor(const ImageDescriptor&) const
    {
        return !descriptors().empty() && !imageToWorldMatrices().empty() &&
               (!projection() || !projectionRows().empty());
    }

    /// The same grids for the CPU form; the host derives step vector and projection rows again.
    template <class T>
    Coordinates<const TypedImage<T>> convertToMemImgExpr() const
    {
        return {descriptors(), imageToWorldMatrices(), secondMatrices(), vector(), projection(), kind()};
    }

    /// The first grid, whatever the frame: the leaf describes one grid for all frames.
    Coordinates<const SharedImage> convertToSharedImgExpr(std::size_t) const
    {
        return {first(descriptors()), first(imageToWorldMatrices()), first(secondMatrices()), vector(), projection(),
                kind()};
    }

private:
    template <class V>
    static std::vector<V> first(const std::vector<V>& list)
    {
        return list.empty() ? list : std::vector<V>{list.front()};
    }

    // The index of the first grid's centre on each axis, (n − 1)/2, exact.
    static Eigen::Vector3d centreIndexOf(const std::vector<ImageDescriptor>& descriptors)
    {
        if (descriptors.empty())
            return Eigen::Vector3d::Zero();
        const ImageDescriptor& d = descriptors[0];
        return Eigen::Vector3d(d.width, d.height, d.slices) * 0.5 - Eigen::Vector3d::Constant(0.5);
    }

    // (i − n/2 + 0.5)·d of the first grid, as (i − (n − 1)/2)·d: both differences are exact, so
    // the values are the same. Axis by axis into the result: filling a vector in a loop and
    // reading it back whole stalls every voxel on the round trip through memory.
    RIVIZED_VOXEL_INLINE Eigen::Vector3d centred(const Eigen::Vector4i& position) const
    {
        const Eigen::Vector3d& d = stepVector();
        auto axis = [&](int a) RIVIZED_VOXEL_INLINE { return (double(position[a]) - m_centreIndex[a]) * d[a]; };
        return {axis(0), axis(1), axis(2)};
    }

    // Component a of the first image-to-world matrix times (c, 1), column by column.
    RIVIZED_VOXEL_INLINE double world(const Eigen::Vector3d& c, int a) const
    {
        const Eigen::Matrix4d& m = imageToWorldMatrices()[0];
        return m(a, 0) * c[0] + m(a, 1) * c[1] + m(a, 2) * c[2] + m(a, 3);
    }

    RIVIZED_VOXEL_INLINE double gridValue(const Eigen::Vector4i& position, int a) const
    {
        const double i = double(position[a]);
        if (kind() == CoordinateType::Index)
            return i;
        const double s = stepVector()[a];
        return std::fma(s, i, s * 0.5);
    }

    RIVIZED_VOXEL_INLINE double projected(const Eigen::Vector4i& position) const
    {
        const Eigen::Vector4d& r = projectionRows()[0];
        return r[0] * double(position[0]) + r[1] * double(position[1]) + r[2] * double(position[2]) + r[3];
    }

    Eigen::Vector3d m_centreIndex;
};

/// The coordinates of `image`'s grid (three channels, double values), placed by the image's
/// matrix to world.
inline Coordinates<const SharedImage> makeCoordinates(const SharedImage& image, CoordinateType kind)
{
    ImageDescriptor d = image.descriptor();
    d.channels = 3;
    d.pixelType = Utils::pixelTypeId<double>();
    return {{d}, {image.matrixToWorld()}, {image.matrix()}, Eigen::Vector4d::Zero(), false, kind};
}
}    // namespace Revududu::ImageMath
