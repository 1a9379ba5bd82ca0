/*
 * Turns the bounding box of a structure's content into an image grid, rejecting unusable input
 * before the voxel counts are converted to integers.
 */
#include "imageutils/BoundingGrid.h"

#include "model/AnatomicalStructure.h"

#include <Eigen/Geometry>

#include <cmath>
#include <limits>

namespace Revududu::RivizedPluginUtils
{
std::optional<ImageDescriptorWorld>
boundingImageDescriptorWorld(const AnatomicalStructure& structure, double spacing, double margin,
                             const std::optional<ImageDescriptorWorld>& reference,
                             const std::vector<RivizedPlugin::ContentType>& contentTypes)
{
    // ceil(e / 0) is infinite and a negative or NaN count has no 32-bit form: no grid, as for
    // a structure without points.
    if (!(spacing > 0.0) || !std::isfinite(spacing))
        return std::nullopt;
    const Eigen::Matrix4d frame = reference ? reference->matrixToWorld : Eigen::Matrix4d::Identity();
    const Geometry::AlignedBox box = structure.bounds(frame, contentTypes);
    if (!box.isValid())
        return std::nullopt;
    const Eigen::Vector3d extent = box.extent() + Eigen::Vector3d::Constant(2.0 * margin);
    // A negative margin can shrink the box below nothing: 10 mm with a margin of −6 leaves −2. An
    // extent of exactly 0 passes.
    if (!extent.allFinite() || (extent.array() < 0.0).any())
        return std::nullopt;
    const Eigen::Vector3d voxels = (extent / spacing).array().ceil();
    // Must come before the cast below, since converting a double beyond the range of int is
    // undefined. An extent of 10 at spacing 3 gives ceil(3.33) = 4 voxels.
    if ((voxels.array() > double(std::numeric_limits<int>::max())).any())
        return std::nullopt;

    ImageDescriptor descriptor(PixelType::Float, voxels.cast<int>(), 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    const Eigen::Matrix4d centre = Eigen::Affine3d(Eigen::Translation3d(box.center())).matrix();
    // The box centre is in frame coordinates, so the translation applies first and `frame` then
    // maps to world.
    return ImageDescriptorWorld(descriptor, frame * centre);
}
}    // namespace Revududu::RivizedPluginUtils
