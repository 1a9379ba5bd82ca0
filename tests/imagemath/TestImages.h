#pragma once

#include "imagemath/ElementTypes.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <memory>
#include <vector>

namespace Revududu::TestImages
{
/// A grid of a few voxels, 3 × 2 × 2, for expressions checked voxel by voxel.
inline const Eigen::Vector3i smallGrid(3, 2, 2);
inline constexpr std::size_t smallGridVoxels = 12;

/// A shared image over a TypedImage<T> whose element i holds value(i).
template <class T, class F>
std::shared_ptr<SharedImage> makeImage(ImageDescriptor d, F value)
{
    d.pixelType = d.pixelType == PixelType::HalfFloat ? d.pixelType : Utils::pixelTypeId<T>();
    auto mem = std::make_shared<TypedImage<T>>(d);
    for (std::size_t i = 0; i < mem->size(); ++i)
        mem->pointer()[i] = static_cast<T>(value(i));
    return std::make_shared<SharedImage>(mem);
}

template <class T>
std::shared_ptr<SharedImage> makeImage(const Eigen::Vector3i& dims, int channels = 1)
{
    return makeImage<T>(ImageDescriptor(Utils::pixelTypeId<T>(), dims, channels), [](std::size_t) { return 0; });
}

template <class T>
T* elements(SharedImage& image)
{
    return static_cast<TypedImage<T>&>(*image.mem()).pointer();
}

/// A shared image of layout `d` (half held as float) whose element i holds value(i), converted
/// to the element type: the stored element, whatever the layout's shift and scale.
template <class F>
std::shared_ptr<SharedImage> makeImageOfType(const ImageDescriptor& d, F value)
{
    std::shared_ptr<MemImage> mem = MemImage::create(d);
    ImageMath::internal::visitElementType(d.pixelType, [&]<class T>() {
        T* e = static_cast<TypedImage<T>&>(*mem).pointer();
        for (std::size_t i = 0; i < static_cast<TypedImage<T>&>(*mem).size(); ++i)
            e[i] = static_cast<T>(value(i));
        return true;
    });
    return std::make_shared<SharedImage>(mem);
}

/// A shared image of pixel type `type` (half held as float) whose element i holds value(i),
/// converted to the element type.
template <class F>
std::shared_ptr<SharedImage> makeImageOfType(PixelType type, const Eigen::Vector3i& dims, int channels, F value)
{
    return makeImageOfType(ImageDescriptor(type, dims, channels), value);
}

/// A row of `stored.size() / channels` voxels of pixel type `type` holding the stored elements,
/// shift and scale set.
inline std::shared_ptr<SharedImage> storedRow(PixelType type, const std::vector<double>& stored, double shift = 0.0,
                                              double scale = 1.0, int channels = 1)
{
    ImageDescriptor d(type, Eigen::Vector3i(int(stored.size()) / channels, 1, 1), channels);
    d.shift = shift;
    d.scale = scale;
    return makeImageOfType(d, [&](std::size_t i) { return stored[i]; });
}

/// Every stored element of an image of any pixel type, as double, in memory order.
inline std::vector<double> storedValues(const SharedImage& image)
{
    std::vector<double> values;
    ImageMath::internal::visitElementType(image.descriptor().pixelType, [&]<class T>() {
        const auto& typed = static_cast<const TypedImage<T>&>(*image.mem());
        values.assign(typed.pointer(), typed.pointer() + typed.size());
        return true;
    });
    return values;
}

/// A copy of every stored element of the image, in memory order.
template <class T>
std::vector<T> values(SharedImage& image)
{
    const T* e = elements<T>(image);
    return std::vector<T>(e, e + image.descriptor().numberOfElements());
}
}    // namespace Revududu::TestImages
