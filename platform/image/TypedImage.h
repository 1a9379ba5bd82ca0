#pragma once

#include "platform/image/MemImage.h"

#include <vector>

namespace Revududu
{
/// A memory image of element type T (char, unsigned char, short, unsigned short, int,
/// unsigned int, float or double), zero-filled when made.
///
/// The descriptor's pixel type is that of T; a float image may instead report HalfFloat, the
/// memory form of half-float images.
template <class T>
class TypedImage final : public MemImage
{
public:
    explicit TypedImage(const ImageDescriptor& descriptor);

    /// The first element, in the layout of ImageDescriptor.
    T* pointer() { return m_elements.data(); }
    const T* pointer() const { return m_elements.data(); }
    std::size_t size() const { return m_elements.size(); }

    void* data() override { return m_elements.empty() ? nullptr : m_elements.data(); }
    const void* data() const override { return m_elements.empty() ? nullptr : m_elements.data(); }
    std::unique_ptr<MemImage> clone() const override;

private:
    std::vector<T> m_elements;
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
