/*
 * Stores an image layout and derives sizes from it; the setters take values unchecked, so the
 * counting methods map non-positive sizes to 0.
 */
#include "platform/image/ImageDescriptor.h"

namespace Revududu
{
ImageDescriptor::ImageDescriptor(PixelType type, const Eigen::Vector3i& dimensions, int channelCount)
    : pixelType(type)
{
    setDimensions(dimensions, channelCount);
}

void ImageDescriptor::setDimensions(const Eigen::Vector3i& dimensions, int channelCount)
{
    width = dimensions.x();
    height = dimensions.y();
    slices = dimensions.z();
    channels = channelCount;
}

void ImageDescriptor::setSpacing(const Eigen::Vector3d& voxelSize, bool metric)
{
    spacing = voxelSize;
    isMetric = metric;
}

Eigen::Vector3d ImageDescriptor::extent() const
{
    return dimensions().cast<double>().cwiseProduct(spacing);
}

std::size_t ImageDescriptor::sliceElements() const
{
    // The sign is tested before the casts, because a negative int cast to std::size_t becomes a
    // huge count. A slice of 4 by 3 voxels with 2 channels gives 24.
    if (width <= 0 || height <= 0 || channels <= 0)
        return 0;
    return std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

std::size_t ImageDescriptor::numberOfElements() const
{
    return slices <= 0 ? 0 : sliceElements() * std::size_t(slices);
}
}    // namespace Revududu
