#include "platform/image/MemImage.h"

#include "platform/image/TypedImage.h"

namespace Revududu
{
std::unique_ptr<MemImage> MemImage::create(const ImageDescriptor& descriptor)
{
    switch (descriptor.pixelType)
    {
        case PixelType::Byte: return std::make_unique<TypedImage<char>>(descriptor);
        case PixelType::UnsignedByte: return std::make_unique<TypedImage<unsigned char>>(descriptor);
        case PixelType::Short: return std::make_unique<TypedImage<short>>(descriptor);
        case PixelType::UnsignedShort: return std::make_unique<TypedImage<unsigned short>>(descriptor);
        case PixelType::Int: return std::make_unique<TypedImage<int>>(descriptor);
        case PixelType::UnsignedInt: return std::make_unique<TypedImage<unsigned int>>(descriptor);
        case PixelType::Float:
        case PixelType::HalfFloat: return std::make_unique<TypedImage<float>>(descriptor);
        case PixelType::Double: return std::make_unique<TypedImage<double>>(descriptor);
    }
    return nullptr;
}
}    // namespace Revududu
