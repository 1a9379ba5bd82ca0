/*
 * Pads an image by allocating a larger one and copying the source into it row by row at an offset.
 * The work is done on raw bytes, so one loop serves every element type and channel count.
 */
#include "platform/algorithms/ImageProcessing.h"

#include "platform/image/MemImage.h"
#include "platform/image/PixelType.h"

#include <cstddef>
#include <cstring>

namespace Revududu::ImageProcessing
{
std::unique_ptr<MemImage> createPadded(const MemImage& image, PaddingMode mode, int before, int after, bool padSlices)
{
    if (mode != PaddingMode::Zero || before < 0 || after < 0)
        return nullptr;
    const ImageDescriptor& d = image.descriptor();
    const Eigen::Vector3i grow(before + after, before + after, padSlices ? before + after : 0);
    ImageDescriptor padded = d;
    padded.setDimensions(d.dimensions() + grow, d.channels);
    std::unique_ptr<MemImage> result = MemImage::create(padded);
    if (!result)
        return nullptr;
    if (d.numberOfElements() == 0)
        return result;
    // Zero bytes are the value 0 of every element type, so whole rows are copied as bytes.
    const std::size_t elementBytes = bytesPerElement(d.pixelType);
    const std::size_t voxelBytes = elementBytes * std::size_t(d.channels);
    const std::size_t rowBytes = voxelBytes * std::size_t(d.width);
    // Without slice padding, each slice keeps its index.
    const std::ptrdiff_t zOffset = padSlices ? before : 0;
    const auto* from = static_cast<const unsigned char*>(image.data());
    auto* to = static_cast<unsigned char*>(result->data());
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
        {
            // Byte position of the row's first voxel in the padded image. With before 2, after 1
            // and a width of 10, the padded width is 13, and row 0 of slice 0 without slice
            // padding starts at voxel 2 * 13 + 2 = 28.
            const std::size_t target =
                ((std::size_t(z + zOffset) * std::size_t(padded.height) + std::size_t(y + before)) *
                     std::size_t(padded.width) +
                 std::size_t(before)) *
                voxelBytes;
            std::memcpy(to + target, from + (std::size_t(z) * std::size_t(d.height) + std::size_t(y)) * rowBytes,
                        rowBytes);
        }
    return result;
}
}    // namespace Revududu::ImageProcessing
