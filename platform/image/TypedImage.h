#pragma once

#include "platform/image/MemImage.h"

#include <cstdlib>
#include <memory>

namespace Revududu
{
/// A memory image of element type T (char, unsigned char, short, unsigned short, int,
/// unsigned int, float or double), zero-filled when made. The zeros of a large image are the
/// system's fresh pages, written by nothing: its memory is taken as whatever fills the image
/// first (a reader, say) writes it, not all at once when it is made. Throws std::bad_alloc when
/// memory cannot hold it.
///
/// The descriptor's pixel type is that of T; a float image may instead report HalfFloat, the
/// memory form of half-float images.
template <class T>
class TypedImage final : public MemImage
{
public:
    explicit TypedImage(const ImageDescriptor& descriptor);

    /// The first element, in the layout of ImageDescriptor.
    T* pointer() { return m_elements.get(); }
    const T* pointer() const { return m_elements.get(); }
    std::size_t size() const { return m_size; }

    void* data() override { return m_size == 0 ? nullptr : m_elements.get(); }
    const void* data() const override { return m_size == 0 ? nullptr : m_elements.get(); }
    std::unique_ptr<MemImage> clone() const override;

private:
    struct Freeing
    {
        void operator()(T* elements) const { std::free(elements); }
    };

    std::size_t m_size;
    std::unique_ptr<T[], Freeing> m_elements;
};

extern template class TypedImage<char>;
extern template class TypedImage<unsigned char>;
extern template class TypedImage<short>;
extern template class TypedImage<unsigned short>;
extern template class TypedImage<int>;
extern template class TypedImage<unsigned int>;
extern template class TypedImage<float>;
extern template class TypedImage<double>;
}    // namespace Revududu
