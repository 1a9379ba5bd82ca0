/*
 * Looks up world points in the voxels of a mask image. The constructor takes the memory copy and
 * the world-to-pixel matrix once, so later changes of pose do not reach the mask. sample() maps a
 * point to a fractional index, rounds it, refuses it outside the grid and reads the element by
 * pixel type; what the result means is left to contains() in derived classes.
 */
#include "platform/image/Mask.h"

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>

namespace Revududu
{
namespace
{
template <class T>
double element(const MemImage& image, std::size_t index)
{
    // The static_cast is unchecked: T must be the element type the image really holds, which
    // elementAt() chooses from the pixel type.
    return double(static_cast<const TypedImage<T>&>(image).pointer()[index]);
}

double elementAt(const MemImage& image, std::size_t index)
{
    switch (image.pixelType())
    {
        case PixelType::Byte: return element<char>(image, index);
        case PixelType::UnsignedByte: return element<unsigned char>(image, index);
        case PixelType::Short: return element<short>(image, index);
        case PixelType::UnsignedShort: return element<unsigned short>(image, index);
        case PixelType::Int: return element<int>(image, index);
        case PixelType::UnsignedInt: return element<unsigned int>(image, index);
        case PixelType::Float:
        case PixelType::HalfFloat: return element<float>(image, index);
        case PixelType::Double: return element<double>(image, index);
    }
    return 0.0;
}
}    // namespace

// Members are initialised in the order of their declaration, so m_image must stay declared first:
// the other two read through it, the parameter having been moved from.
Mask::Mask(std::shared_ptr<SharedImage> image)
    : m_image(std::move(image))
    , m_voxels(m_image->sharedMem())
    , m_worldToPixel(m_image->descriptorWorld().worldToPixelMatrix())
{
}

Mask::~Mask() = default;

std::optional<Mask::Sample> Mask::sample(const Eigen::Vector3d& world) const
{
    if (!m_voxels || !m_voxels->data())
        return std::nullopt;
    const ImageDescriptor& d = m_voxels->descriptor();
    const Eigen::Vector3d pixel = (m_worldToPixel * world.homogeneous()).head<3>();
    const Eigen::Vector3i size = d.dimensions();
    std::size_t index = 0;
    // The stride starts at the channel count and grows by each axis size: on a 4 by 3 grid with 2
    // channels, voxel (1, 2, 0) starts at 1·2 + 2·8 = 18.
    std::size_t stride = std::size_t(d.channels);
    for (int axis = 0; axis < 3; ++axis)
    {
        // NaN fails both comparisons and is refused with the points beyond the grid.
        const double nearest = std::round(pixel[axis]);
        if (!(nearest >= 0.0 && nearest < double(size[axis])))
            return std::nullopt;
        index += std::size_t(nearest) * stride;
        stride *= std::size_t(size[axis]);
    }
    const double stored = elementAt(*m_voxels, index);
    return Sample{stored, stored / d.scale - d.shift};
}
}    // namespace Revududu
