#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Revududu
{
/// The element type of an image, as the OpenGL type code of that type.
///
/// Half-float images (HalfFloat) keep their memory copy as 32-bit floats; only a GPU copy would
/// store halves.
enum class PixelType : std::int32_t
{
    Byte = 5120,             ///< signed 8-bit integer
    UnsignedByte = 5121,     ///< unsigned 8-bit integer
    Short = 5122,            ///< signed 16-bit integer
    UnsignedShort = 5123,    ///< unsigned 16-bit integer
    Int = 5124,              ///< signed 32-bit integer
    UnsignedInt = 5125,      ///< unsigned 32-bit integer
    Float = 5126,            ///< 32-bit float
    Double = 5130,           ///< 64-bit float
    HalfFloat = 5131,        ///< 16-bit float, held as Float in memory
};

/// Bytes of one element of the type in a memory image (HalfFloat images hold 4-byte floats).
constexpr std::size_t bytesPerElement(PixelType type)
{
    switch (type)
    {
        case PixelType::Byte:
        case PixelType::UnsignedByte: return 1;
        case PixelType::Short:
        case PixelType::UnsignedShort: return 2;
        case PixelType::Int:
        case PixelType::UnsignedInt:
        case PixelType::Float:
        case PixelType::HalfFloat: return 4;
        case PixelType::Double: return 8;
    }
    return 0;
}

namespace Utils
{
/// The pixel type of the C++ element type T (one of the eight memory element types).
template <class T>
constexpr PixelType pixelTypeId()
{
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
        return PixelType::Byte;
    else if constexpr (std::is_same_v<T, unsigned char>)
        return PixelType::UnsignedByte;
    else if constexpr (std::is_same_v<T, short>)
        return PixelType::Short;
    else if constexpr (std::is_same_v<T, unsigned short>)
        return PixelType::UnsignedShort;
    else if constexpr (std::is_same_v<T, int>)
        return PixelType::Int;
    else if constexpr (std::is_same_v<T, unsigned int>)
        return PixelType::UnsignedInt;
    else if constexpr (std::is_same_v<T, float>)
        return PixelType::Float;
    else
    {
        static_assert(std::is_same_v<T, double>, "no pixel type for this element type");
        return PixelType::Double;
    }
}

/// The pixel type an image of element type T reports; the same code as pixelTypeId.
template <class T>
constexpr PixelType imageTypeId()
{
    return pixelTypeId<T>();
}
}    // namespace Utils
}    // namespace Revududu
