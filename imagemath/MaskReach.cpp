#include "imagemath/MaskReach.h"

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>
#include <limits>

namespace Revududu::ImageMath
{
namespace
{
/// The voxels of a grid as a box of index coordinates, `low` to `high` on every axis.
struct IndexBox
{
    Eigen::Array3d low = Eigen::Array3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Array3d high = -Eigen::Array3d::Constant(std::numeric_limits<double>::infinity());

    bool isEmpty() const { return (low > high).any(); }
    void add(const Eigen::Array3d& point)
    {
        low = low.min(point);
        high = high.max(point);
    }
    /// The box of the corners of this box carried by `matrix`.
    IndexBox carried(const Eigen::Matrix4d& matrix) const
    {
        IndexBox result;
        for (int corner = 0; corner < 8; ++corner)
        {
            const Eigen::Vector3d p((corner & 1) ? high.x() : low.x(), (corner & 2) ? high.y() : low.y(),
                                    (corner & 4) ? high.z() : low.z());
            result.add((matrix * p.homogeneous()).head<3>().array());
        }
        return result;
    }
};

/// The box of the voxels of `image` whose channel 0 reads above `threshold`.
template <class T>
IndexBox voxelsAbove(const TypedImage<T>& image, double threshold)
{
    const ImageDescriptor& d = image.descriptor();
    const T* elements = image.pointer();
    const std::size_t channels = std::size_t(d.channels);
    IndexBox box;
    std::size_t i = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
        {
            int first = -1, last = -1;
            for (int x = 0; x < d.width; ++x, i += channels)
                if (double(elements[i]) / d.scale - d.shift > threshold)
                {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            if (first >= 0)
            {
                box.add(Eigen::Array3d(first, y, z));
                box.add(Eigen::Array3d(last, y, z));
            }
        }
    return box;
}
}    // namespace

VoxelRegion maskReach(const SharedImage& mask, const ImageDescriptorWorld& target, double threshold)
{
    const MemImage* mem = mask.mem();
    if (!mem)
        return {};
    const IndexBox above = visitPixelType(mem->pixelType(), [&]<class T>() {
        const auto* typed = dynamic_cast<const TypedImage<T>*>(mem);
        return typed ? voxelsAbove(*typed, threshold) : IndexBox{};
    });
    if (above.isEmpty())
        return {};

    const Eigen::Array3d targetLast = target.dimensions().cast<double>().array() - 1.0;
    const Eigen::Matrix4d toMask = mask.descriptorWorld().worldToPixelMatrix() * target.pixelToWorldMatrix();
    const Eigen::FullPivLU<Eigen::Matrix4d> lu(toMask);
    if (!toMask.allFinite() || !lu.isInvertible())
        return VoxelRegion::whole(target.dimensions());

    // Target voxels reading a mask voxel of the box lie within half a voxel of it; beyond an
    // edge of the mask, every target voxel reads the edge voxels, which the whole target grid
    // carried into the mask's indices bounds.
    const IndexBox targetInMask = IndexBox{Eigen::Array3d::Constant(-0.5), targetLast + 0.5}.carried(toMask);
    const Eigen::Array3d maskLast = mask.descriptor().dimensions().cast<double>().array() - 1.0;
    IndexBox reach;
    for (int axis = 0; axis < 3; ++axis)
    {
        reach.low[axis] = above.low[axis] > 0.0 ? above.low[axis] - 0.5 : targetInMask.low[axis] - 1.0;
        reach.high[axis] = above.high[axis] < maskLast[axis] ? above.high[axis] + 0.5 : targetInMask.high[axis] + 1.0;
    }
    if (reach.isEmpty())
        return {};
    const IndexBox inTarget = reach.carried(lu.inverse());
    // The target voxels within the box, and one more on every side against rounding.
    const Eigen::Array3d first = (inTarget.low.ceil() - 1.0).max(0.0);
    const Eigen::Array3d last = (inTarget.high.floor() + 1.0).min(targetLast);
    if ((first > last).any())
        return {};
    return {first.cast<int>().matrix(), (last - first + 1.0).cast<int>().matrix()};
}
}    // namespace Revududu::ImageMath
