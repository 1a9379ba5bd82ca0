#pragma once

#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelLanes.h"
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
///
/// Copies in one tree (a position that several parents use) compute a voxel's position once
/// in the typed loop (see SharedVoxel).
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
    {
        if (!this->descriptors().empty() && !imageToWorldMatrices().empty())
        {
            const ImageDescriptor& d = this->descriptors()[0];
            m_halfSize = Eigen::Vector3d(double(d.width) * 0.5, double(d.height) * 0.5, double(d.slices) * 0.5);
            m_spacing = d.spacing;
            m_toWorld = imageToWorldMatrices()[0].template topRows<3>();
        }
        m_givesWorld = !this->projection() && this->kind() != CoordinateType::CentredMillimetres &&
                       this->kind() != CoordinateType::Scaled && this->kind() != CoordinateType::Index;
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

    /// The channels of one voxel: its position is computed once for all of them, and once for
    /// all copies of the leaf in a tree evaluated with a voxel frame.
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                        double* out, internal::VoxelFrame* frame = nullptr) const
    {
        // Three channels, a position, are what parents ask for: unrolled even when only the run
        // time knows it.
        if constexpr (N == 0)
        {
            if (channels == 3)
                return evalVoxel<3>(voxel, position, 3, out, frame);
        }
        // Computed only where the frame does not hold the position yet: a tree that reads the
        // position in several places (a matrix product of the homogeneous position and the
        // position itself) computes it once per voxel.
        m_shared.template evalVoxel<N, internal::SharedVoxelKind::Position>(
            channels, out, frame, [&](double* values) RIVIZED_VOXEL_INLINE {
                const Eigen::Vector3d c = centred(position);
                const Eigen::Vector3d w(world(c, 0), world(c, 1), world(c, 2));
                computeVoxel<N>(position, c, w, channels, values);
            });
    }

    /// Lanes of copies of one leaf compute the position once for all of them.
    template <int N, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalLanes(const internal::Lanes<Coordinates, K>& lanes, std::size_t voxel,
                                               const Eigen::Vector4i& position, int channels, double* out, int stride,
                                               internal::VoxelFrame* frame)
    {
        if constexpr (N == 0)
        {
            if (channels == 3)
                return evalLanes<3, K>(lanes, voxel, position, 3, out, stride, frame);
        }
        const bool same = internal::lanesAgree(lanes, [](const Coordinates& c) { return c.m_shared.identity(); });
        internal::evalCopiedLanes<N, K>(lanes, same, voxel, position, channels, out, stride, frame);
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
        Coordinates<const TypedImage<T>> typed{descriptors(), imageToWorldMatrices(), secondMatrices(), vector(),
                                               projection(), kind()};
        typed.m_shared = m_shared;
        return typed;
    }

    /// The first grid, whatever the frame: the leaf describes one grid for all frames.
    Coordinates<const SharedImage> convertToSharedImgExpr(std::size_t) const
    {
        Coordinates<const SharedImage> frame{first(descriptors()), first(imageToWorldMatrices()),
                                             first(secondMatrices()), vector(), projection(), kind()};
        frame.m_shared = m_shared;
        return frame;
    }

private:
    template <class>
    friend class Coordinates;

    // The voxel's values by kind, from its centred position c and world position w.
    template <int N>
    RIVIZED_VOXEL_INLINE void computeVoxel(const Eigen::Vector4i& position, const Eigen::Vector3d& c,
                                           const Eigen::Vector3d& w, int channels, double* out) const
    {
        // World positions, what nearly every tree asks for, with a single test per voxel.
        if (m_givesWorld)
        {
            internal::forEachChannel<N>(channels, [&](int a) RIVIZED_VOXEL_INLINE { out[a] = a > 2 ? 1.0 : w[a]; });
            return;
        }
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

    template <class V>
    static std::vector<V> first(const std::vector<V>& list)
    {
        return list.empty() ? list : std::vector<V>{list.front()};
    }

    // (i − n/2 + 0.5)·d of the first grid. Axis by axis into the result: filling a vector in a
    // loop and reading it back whole stalls every voxel on the round trip through memory.
    RIVIZED_VOXEL_INLINE Eigen::Vector3d centred(const Eigen::Vector4i& position) const
    {
        auto axis = [&](int a) RIVIZED_VOXEL_INLINE {
            return ((double(position[a]) - m_halfSize[a]) + 0.5) * m_spacing[a];
        };
        return {axis(0), axis(1), axis(2)};
    }

    // Component a of the first image-to-world matrix times (c, 1), column by column.
    RIVIZED_VOXEL_INLINE double world(const Eigen::Vector3d& c, int a) const
    {
        return m_toWorld(a, 0) * c[0] + m_toWorld(a, 1) * c[1] + m_toWorld(a, 2) * c[2] + m_toWorld(a, 3);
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

    // The first grid as every voxel reads it, in members of fixed size: n/2 per axis, the
    // spacing and the upper rows of the first image-to-world matrix.
    Eigen::Vector3d m_halfSize = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_spacing = Eigen::Vector3d::Ones();
    Eigen::Matrix<double, 3, 4> m_toWorld = Eigen::Matrix<double, 3, 4>::Zero();
    // Whether the leaf gives the world position (no projection, the world kind).
    bool m_givesWorld = false;
    internal::SharedVoxel m_shared;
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
