/*
 * Derives the voxel-index transforms of a placed layout from its spacing, dimensions and
 * matrixToWorld, afresh on each call, so they follow later changes to those fields.
 */
#include "platform/image/ImageDescriptorWorld.h"

#include <Eigen/LU>

namespace Revududu
{
ImageDescriptorWorld::ImageDescriptorWorld(const ImageDescriptor& descriptor, const Eigen::Matrix4d& toWorld)
    : ImageDescriptor(descriptor)
    , matrixToWorld(toWorld)
{
}

Eigen::Matrix4d ImageDescriptorWorld::pixelToWorldMatrix() const
{
    Eigen::Matrix4d pixelToCentred = Eigen::Matrix4d::Identity();
    pixelToCentred.diagonal().head<3>() = spacing;
    // This is the centred position of index 0: with 4 voxels of 2 mm it is 2 · (0.5 − 2) = −3, and
    // the centres lie at −3, −1, 1 and 3.
    pixelToCentred.block<3, 1>(0, 3) =
        spacing.cwiseProduct(Eigen::Vector3d::Constant(0.5) - 0.5 * dimensions().cast<double>());
    return matrixToWorld * pixelToCentred;
}

Eigen::Matrix4d ImageDescriptorWorld::worldToPixelMatrix() const
{
    // inverse() does not test for a singular matrix, so the spacing must be non-zero on each axis.
    return pixelToWorldMatrix().inverse();
}

bool ImageDescriptorWorld::isSpatiallyCompatible(const ImageDescriptorWorld& other) const
{
    constexpr double tolerance = 1e-6;
    // Written as "not beyond" so that a NaN anywhere makes the grids incompatible.
    return dimensions() == other.dimensions() &&
           ((spacing - other.spacing).cwiseAbs().array() <= tolerance).all() &&
           ((matrixToWorld - other.matrixToWorld).cwiseAbs().array() <= tolerance).all();
}
}    // namespace Revududu
