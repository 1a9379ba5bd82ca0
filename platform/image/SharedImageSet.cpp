/*
 * Keeps images and their masks in two parallel vectors and turns per-image calls into calls on the
 * chosen image. Single-image access goes through getShared(), which resolves index −1 by the focus
 * held in Selectable; mask access repeats the same lookup. Code that adds, removes or clones
 * images has to leave both vectors equally long, since one range check against size() guards both.
 */
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace Revududu
{
SharedImageSet::SharedImageSet(const SharedImageSet& other)
    : Data(other)
    , m_images(other.m_images)
    , m_masks(other.m_masks)
    , m_properties(other.m_properties)
    , m_modality(other.m_modality)
{
    Selectable::setSelection(other.selection());
    // The list was already built around this set by its member initialiser, so only the contents
    // are taken from the other set.
    m_elementwiseComponents.assign(other.m_elementwiseComponents);
}

SharedImageSet::~SharedImageSet()
{
    announceDeletion();
}

void SharedImageSet::add(std::shared_ptr<SharedImage> image)
{
    if (!image)
        return;
    m_images.push_back(std::move(image));
    m_masks.emplace_back();
}

void SharedImageSet::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    m_images.erase(m_images.begin() + index);
    m_masks.erase(m_masks.begin() + index);
}

int SharedImageSet::currentIndex() const
{
    const int focused = focus();
    // remove() leaves the focus as it is: with focus 4 and three images left, 4 < 3 fails and
    // image 0 becomes current. An empty set also gives 0, so callers still check the range.
    return focused >= 0 && focused < size() ? focused : 0;
}

SharedImage* SharedImageSet::get(int index)
{
    return getShared(index).get();
}

const SharedImage* SharedImageSet::get(int index) const
{
    return getShared(index).get();
}

std::shared_ptr<SharedImage> SharedImageSet::getShared(int index) const
{
    const int i = index == -1 ? currentIndex() : index;
    return i >= 0 && i < size() ? m_images[std::size_t(i)] : nullptr;
}

MemImage* SharedImageSet::mem(int index)
{
    SharedImage* image = get(index);
    return image ? image->mem() : nullptr;
}

std::shared_ptr<Deformation> SharedImageSet::deformation(int index) const
{
    const SharedImage* image = get(index);
    return image ? image->deformation() : nullptr;
}

void SharedImageSet::setDeformation(std::shared_ptr<Deformation> deformation, int index)
{
    SharedImage* image = get(index);
    if (!image)
        return;
    image->setDeformation(std::move(deformation));
    signalDataChanged.emitSignal();
}

std::shared_ptr<Mask> SharedImageSet::mask(int index) const
{
    const int i = index == -1 ? currentIndex() : index;
    return i >= 0 && i < size() ? m_masks[std::size_t(i)] : nullptr;
}

void SharedImageSet::setMask(std::shared_ptr<Mask> mask, int index)
{
    const int i = index == -1 ? currentIndex() : index;
    if (i < 0 || i >= size())
        return;
    m_masks[std::size_t(i)] = std::move(mask);
    signalDataChanged.emitSignal();
}

std::unique_ptr<SharedImageSet> SharedImageSet::clone(int options) const
{
    // The copy constructor first shares the images; they are then dropped and replaced by deep
    // copies in the same order, so the masks copied along still match by index. Without images the
    // masks go as well.
    auto copy = std::make_unique<SharedImageSet>(*this);
    copy->m_images.clear();
    if (options == CloneWithoutImages)
        copy->m_masks.clear();
    else
        for (const auto& image : m_images)
            copy->m_images.push_back(image->clone());
    return copy;
}

Eigen::Matrix4d SharedImageSet::matrix() const
{
    return m_images.empty() ? Data::matrix() : matrix(-1);
}

void SharedImageSet::setMatrix(const Eigen::Matrix4d& matrix)
{
    if (!m_images.empty())
    {
        // Image i keeps its pose relative to the current image c: W_i' = W_i · W_c⁻¹ · W'.
        const Eigen::Matrix4d fromCurrent = get(-1)->matrix().inverse() * matrix;
        // The factor is computed before the loop because the loop also rewrites the current image.
        // With x translations W_i = 13, W_c = 10 and W' = 0 the factor is −10, and image i ends at
        // 3, still 3 from the current one.
        for (const auto& image : m_images)
            image->setMatrix(image->matrix() * fromCurrent);
    }
    Data::setMatrix(matrix);
}

Eigen::Matrix4d SharedImageSet::matrix(int index) const
{
    const SharedImage* image = get(index);
    return image ? image->matrix() : Eigen::Matrix4d::Identity();
}

void SharedImageSet::setMatrix(const Eigen::Matrix4d& matrix, int index)
{
    SharedImage* image = get(index);
    if (!image)
        return;
    image->setMatrix(matrix);
    signalTransformationChanged.emitSignal(this);
}

Geometry::AlignedBox SharedImageSet::bounds() const
{
    Geometry::AlignedBox box;
    for (const auto& image : m_images)
    {
        const Eigen::Vector3d half = 0.5 * image->descriptor().extent();
        const Eigen::Matrix4d toWorld = image->matrixToWorld();
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of corner choose the sides: corner 5 (binary 101) gives (1, −1, 1).
            // All eight are needed because a rotated image can reach its world extremes at any of
            // them.
            const Eigen::Vector3d signs((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1);
            box.addPoint((toWorld * signs.cwiseProduct(half).homogeneous()).head<3>());
        }
    }
    return box;
}
}    // namespace Revududu
