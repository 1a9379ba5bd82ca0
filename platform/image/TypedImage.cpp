/*
 * Allocates the zeroed element buffer of a memory image and copies it for clone(). The constructor
 * first settles the pixel type, then takes the element count from the settled descriptor, then
 * allocates; the order of the members in the class keeps this sequence. The buffer belongs to a
 * unique_ptr that releases it with std::free, as calloc requires.
 */
#include "platform/image/TypedImage.h"

#include <cstring>
#include <new>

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

/// `count` elements of zero bytes (calloc takes its large blocks fresh from the system, already
/// zero, without writing them).
template <class T>
T* zeroedElements(std::size_t count)
{
    // calloc may return null for zero elements, which the check below would take for a failure.
    if (count == 0)
        return nullptr;
    void* elements = std::calloc(count, sizeof(T));
    if (!elements)
        throw std::bad_alloc();
    return static_cast<T*>(elements);
}
}    // namespace

template <class T>
TypedImage<T>::TypedImage(const ImageDescriptor& descriptor)
    : MemImage(withElementType<T>(descriptor))
    , m_size(m_descriptor.numberOfElements())
    , m_elements(zeroedElements<T>(m_size))
{
}

template <class T>
std::unique_ptr<MemImage> TypedImage<T>::clone() const
{
    auto copy = std::make_unique<TypedImage<T>>(m_descriptor);
    // memcpy must not be given null pointers even for zero bytes, and an empty image holds null.
    if (m_size > 0)
        std::memcpy(copy->m_elements.get(), m_elements.get(), m_size * sizeof(T));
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
