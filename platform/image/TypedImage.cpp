#include "platform/image/TypedImage.h"

namespace Revududu
{
namespace
{
template <class T>
ImageDescriptor withElementType(ImageDescriptor descriptor)
{
    const bool halfFloat = std::is_same_v<T, float> && descriptor.pixelType == PixelType::HalfFloat;
    if (!halfFloat)
        descriptor.pixelType = Utils::pixelTypeId<T>();
    return descriptor;
}
}    // namespace

template <class T>
TypedImage<T>::TypedImage(const ImageDescriptor& descriptor)
    : MemImage(withElementType<T>(descriptor))
    , m_elements(m_descriptor.numberOfElements(), T(0))
{
}

template <class T>
std::unique_ptr<MemImage> TypedImage<T>::clone() const
{
    auto copy = std::make_unique<TypedImage<T>>(m_descriptor);
    copy->m_elements = m_elements;
    return copy;
}

template class TypedImage<char>;
template class TypedImage<unsigned char>;
template class TypedImage<short>;
template class TypedImage<unsigned short>;
template class TypedImage<int>;
template class TypedImage<unsigned int>;
template class TypedImage<float>;
template class TypedImage<double>;
}    // namespace Revududu
