/*
 * Moves world points by a displacement image: a point is mapped to voxel coordinates, the
 * surrounding voxels are blended, and the resulting vector is added to it. Construction and
 * setDisplacement() leave an image in place, if need be one without voxels, so that the other
 * methods can use it unchecked. The image may point back at the field; replacing the image,
 * destroying the field and cloning it each look after that link.
 */
#include "platform/image/GlDenseDeformation.h"

#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>

namespace Revududu
{
namespace
{
// Element i of a memory image as the value it stands for.
double valueAt(const MemImage& image, std::size_t i)
{
    const ImageDescriptor& d = image.descriptor();
    const void* data = image.data();
    const double stored =
        visitPixelType(d.pixelType, [&]<class T>() { return double(static_cast<const T*>(data)[i]); });
    // Undoes the scale first, then the shift: a stored 50 with scale 2 and shift 10 stands for 50
    // / 2 - 10 = 15.
    return stored / d.scale - d.shift;
}

// The two neighbouring voxel indices along one axis and the weight of the upper one, clamped
// to the grid.
struct AxisSample
{
    int lower;
    int upper;
    double weight;
};

// `size` must be at least 1. With size 4, u = 2.25 gives voxels 2 and 3 with weight 0.25; u = 7 is
// clamped to 3, where both voxels are 3 and the weight is 0.
AxisSample sampleAxis(double u, int size)
{
    const double clamped = std::clamp(u, 0.0, double(size - 1));
    const int lower = std::min(int(std::floor(clamped)), size - 1);
    return {lower, std::min(lower + 1, size - 1), clamped - double(lower)};
}

ImageDescriptorWorld vectorLayout(ImageDescriptorWorld layout)
{
    layout.pixelType = PixelType::Float;
    layout.channels = 3;
    layout.shift = 0.0;
    layout.scale = 1.0;
    return layout;
}
}    // namespace

GlDenseDeformation::GlDenseDeformation()
    : GlDenseDeformation(std::shared_ptr<SharedImage>())
{
}

GlDenseDeformation::GlDenseDeformation(const ImageDescriptorWorld& layout)
    : m_displacement(std::make_shared<SharedImage>(vectorLayout(layout)))
{
}

GlDenseDeformation::GlDenseDeformation(std::shared_ptr<SharedImage> displacement)
{
    setDisplacement(std::move(displacement));
}

GlDenseDeformation::~GlDenseDeformation()
{
    withdrawFromDisplacement();
}

void GlDenseDeformation::withdrawFromDisplacement()
{
    // Compares addresses, so that a different deformation carried by the image stays. A handle to
    // this field does not own it and would dangle once the field is gone.
    if (m_displacement && m_displacement->deformation().get() == this)
        m_displacement->setDeformation(nullptr);
}

void GlDenseDeformation::setDisplacement(std::shared_ptr<SharedImage> displacement)
{
    // Comes before the replacement, while the old image can still be reached; during construction
    // there is none yet.
    withdrawFromDisplacement();
    m_displacement = displacement ? std::move(displacement)
                                  : std::make_shared<SharedImage>(ImageDescriptorWorld(
                                        ImageDescriptor(PixelType::Float, Eigen::Vector3i::Zero(), 3),
                                        Eigen::Matrix4d::Identity()));
}

void GlDenseDeformation::setTransformation(const Eigen::Matrix4d& matrix)
{
    m_displacement->setMatrixToWorld(matrix);
}

Eigen::Vector3d GlDenseDeformation::transformPoint(const Eigen::Vector3d& point) const
{
    const MemImage* mem = m_displacement->mem();
    if (!mem || mem->descriptor().numberOfElements() == 0 || mem->descriptor().channels < 3)
        return point;
    const ImageDescriptor& d = mem->descriptor();
    const Eigen::Vector4d pixel = m_displacement->descriptorWorld().worldToPixelMatrix() * point.homogeneous();
    // A point that is not a number lies on no voxel; it is not moved.
    if (pixel.hasNaN())
        return point;
    const std::array<AxisSample, 3> axes{sampleAxis(pixel[0], d.width), sampleAxis(pixel[1], d.height),
                                         sampleAxis(pixel[2], d.slices)};
    Eigen::Vector3d displacement = Eigen::Vector3d::Zero();
    // Bit a of `corner` picks the upper voxel on axis a: corner 5 (binary 101) is upper in x and
    // z, lower in y. The eight weights add up to 1.
    for (int corner = 0; corner < 8; ++corner)
    {
        double weight = 1.0;
        std::array<int, 3> index{};
        for (int a = 0; a < 3; ++a)
        {
            const bool upper = (corner >> a) & 1;
            index[a] = upper ? axes[a].upper : axes[a].lower;
            weight *= upper ? axes[a].weight : 1.0 - axes[a].weight;
        }
        // x runs fastest, then y, then the slice: index (1, 2, 1) with width 4 and height 3 is
        // voxel (1 * 3 + 2) * 4 + 1 = 21.
        const std::size_t voxel = (std::size_t(index[2]) * std::size_t(d.height) + std::size_t(index[1])) *
                                      std::size_t(d.width) +
                                  std::size_t(index[0]);
        for (int c = 0; c < 3; ++c)
            displacement[c] += weight * valueAt(*mem, voxel * std::size_t(d.channels) + std::size_t(c));
    }
    return point + displacement;
}

std::unique_ptr<Deformation> GlDenseDeformation::clone() const
{
    // Not SharedImage::clone(): that clones the image's deformation too, which may be this field.
    m_displacement->syncMem();
    const MemImage* mem = m_displacement->mem();
    auto image = std::make_shared<SharedImage>(mem ? std::shared_ptr<MemImage>(mem->clone()) : nullptr,
                                               m_displacement->matrix());
    auto copy = std::make_unique<GlDenseDeformation>(image);
    const std::shared_ptr<Deformation> carried = m_displacement->deformation();
    // The copy belongs to the returned unique_ptr, so the handle gets a deleter that does nothing;
    // an owning one would delete the copy twice.
    if (carried.get() == this)
        image->setDeformation(std::shared_ptr<Deformation>(copy.get(), [](Deformation*) {}));
    else if (carried)
        image->setDeformation(std::shared_ptr<Deformation>(carried->clone()));
    return copy;
}
}    // namespace Revududu
