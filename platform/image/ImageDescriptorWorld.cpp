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
    pixelToCentred.block<3, 1>(0, 3) =
        spacing.cwiseProduct(Eigen::Vector3d::Constant(0.5) - 0.5 * dimensions().cast<double>());
    return matrixToWorld * pixelToCentred;
}

Eigen::Matrix4d ImageDescriptorWorld::worldToPixelMatrix() const
{
    return pixelToWorldMatrix().inverse();
}
}    // namespace Revududu
