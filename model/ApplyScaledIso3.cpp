/*
 * Moves images by rewriting where they lie: a set gets a new matrix to world per image, while a
 * single grid gets either a new matrix or a turned one with the scale put into its spacing.
 */
#include "model/ApplyScaledIso3.h"

#include "platform/core/Log.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

namespace Revududu
{
bool applyScaledIso3(const SharedImageSet& source, const ScaledIso3& transform, SharedImageSet& target,
                     const std::optional<Eigen::Matrix4d>& extra)
{
    if (target.size() != source.size())
    {
        Log::logLazily(Log::Error, "", [&] {
            return fmt::format("Input and output sizes ({} vs {}) need to match for applyScaledIso3", target.size(),
                               source.size());
        });
        return false;
    }
    if (source.size() == 0)
        return false;
    // Computed before the loop writes any matrix: when source and target are one set, image 0
    // would otherwise be read after it had moved.
    const Eigen::Matrix4d moved =
        transform.toMatrix() * (extra ? Eigen::Matrix4d(*extra * source.matrix(0)) : Eigen::Matrix4d::Identity());
    for (int i = source.size() - 1; i >= 0; --i)
        target.get(i)->setMatrixToWorld(moved * source.get(i)->matrixToWorld());
    target.signalDataChanged.emitSignal();
    return true;
}

bool applyScaledIso3(const ImageDescriptorWorld& source, const ScaledIso3& transform, ImageDescriptorWorld& target,
                     bool scaleSpacing)
{
    if (!scaleSpacing)
    {
        target.matrixToWorld = transform.toMatrix() * source.matrixToWorld;
        return true;
    }
    // The scale goes into the spacing, so the axes take the rotation alone; in both it would count
    // twice. With scale 2, spacing 0.5 becomes 1 and the axes keep their length.
    Eigen::Matrix4d moved = source.matrixToWorld;
    moved.topLeftCorner<3, 3>() = transform.rotation * source.matrixToWorld.topLeftCorner<3, 3>();
    moved.block<3, 1>(0, 3) = transform * Eigen::Vector3d(source.matrixToWorld.block<3, 1>(0, 3));
    target.matrixToWorld = moved;
    target.spacing *= transform.scale;
    return true;
}
}    // namespace Revududu
