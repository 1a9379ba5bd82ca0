/*
 * Makes an image set usable as an expression leaf: layout and frame count are asked of the set at
 * each call, while the device strategy is fixed at construction from the current image.
 */
#include "imagemath/ArraySharedImageSet.h"

namespace Revududu::ImageMath
{
namespace
{
ImageDescriptor currentDescriptor(const SharedImageSet& set)
{
    const std::shared_ptr<SharedImage> current = set.getShared(-1);
    return current ? current->descriptor() : ImageDescriptor();
}
}    // namespace

Array<SharedImageSet, void, false>::Array(SharedImageSet& set, bool raw, MagFilter magFilter, Wrap wrap,
                                          const Eigen::Vector4f& borderColor)
    : m_set(&set)
    , m_settings{raw, magFilter, wrap, borderColor}
    , m_strategy(internal::strategyForImage(currentDescriptor(set)))
{
}

// Delegating derives the strategy anew from the set's current image, which may have changed since
// `other` was built.
Array<SharedImageSet, void, false>::Array(const Array& other)
    : Array(*other.m_set, other.m_settings.raw, other.m_settings.magFilter, other.m_settings.wrap,
            other.m_settings.borderColor)
{
}

ImageDescriptor Array<SharedImageSet, void, false>::imgDesc() const
{
    return currentDescriptor(*m_set);
}

int Array<SharedImageSet, void, false>::numImgs() const
{
    return m_set->size();
}

// With one image in the set, i = 5 gives frame 0; with three, it finds no frame.
Array<SharedImage, void, false> Array<SharedImageSet, void, false>::convertToSharedImgExpr(std::size_t i) const
{
    // A frame the set does not have gives a leaf without image, which reads nothing.
    const int frame = m_set->size() == 1 ? 0 : static_cast<int>(i);
    return Array<SharedImage, void, false>(m_set->get(frame), m_settings);
}
}    // namespace Revududu::ImageMath
