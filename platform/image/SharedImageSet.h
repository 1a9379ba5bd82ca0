#pragma once

#include "platform/core/Properties.h"
#include "platform/data/Data.h"
#include "platform/data/Selectable.h"
#include "platform/image/Mask.h"
#include "platform/image/SharedImage.h"

#include <memory>
#include <vector>

namespace Revududu
{
/// An ordered set of images (the frames of a series, say) as one data element of kind Image,
/// with a selection of frames, properties and a modality.
///
/// Index −1 names the current image: the focused one when the focus is a valid index, else
/// image 0.
///
/// Matrices follow convention 0: a matrix maps world to image. The set's matrix() is that of
/// the current image (of the set itself while it is empty); setMatrix() moves every image
/// rigidly with the current one, keeping their relative poses. Every matrix setter of the set
/// announces the change with signalTransformationChanged.
///
/// A copy shares the images: pixel edits through either set show in both, while adding or
/// removing images, properties, selection and components (the set's own and the element-wise
/// ones) stay separate; masks are shared, and attaching one stays in its set. clone() copies
/// pixels too and shares the masks of the images it copies.
class SharedImageSet : public Data, public Selectable
{
public:
    /// What clone() takes over.
    enum CloneOptions : int
    {
        CloneAll = 0,           ///< images (deep copies), matrices, components, selection
        CloneWithoutImages = 1, ///< everything but the images
        CloneIndependent = 4,   ///< the same as CloneAll
    };

    SharedImageSet() = default;
    /// A set holding the same image objects as `other`.
    SharedImageSet(const SharedImageSet& other);
    SharedImageSet& operator=(const SharedImageSet&) = delete;
    ~SharedImageSet() override;

    DataKind kind() const override { return DataKind::Image; }
    Modality modality() const override { return m_modality; }
    void setModality(Modality modality) { m_modality = modality; }

    /// The number of images.
    int size() const override { return static_cast<int>(m_images.size()); }
    /// Appends an image; a null pointer is ignored. A caller that keeps the image itself may
    /// pass a shared pointer whose deleter does nothing.
    void add(std::shared_ptr<SharedImage> image);
    /// Removes image `index`; other indices are ignored.
    void remove(int index);

    /// Image `index` (−1: the current image), or null when there is no such image.
    SharedImage* get(int index = -1);
    const SharedImage* get(int index = -1) const;
    std::shared_ptr<SharedImage> getShared(int index = -1) const;
    /// The memory copy of image `index`, or null.
    MemImage* mem(int index = -1);

    /// The deformation that image `index` (−1: the current image) carries; empty when there is
    /// none or no such image.
    std::shared_ptr<Deformation> deformation(int index = -1) const;
    /// Attaches a deformation (shared) to image `index` (−1: the current image); an empty handle
    /// removes it. The change is announced with signalDataChanged (silent while that signal is
    /// blocked). A missing image is left alone, unannounced.
    void setDeformation(std::shared_ptr<Deformation> deformation, int index = -1);

    /// The mask of image `index` (−1: the current image), shared; empty when it has none or
    /// there is no such image.
    std::shared_ptr<Mask> mask(int index = -1) const;
    /// Attaches a mask (shared) to image `index` (−1: the current image), replacing the one it
    /// had; an empty handle removes it. Announced as setDeformation() is; a missing image is
    /// left alone, unannounced.
    void setMask(std::shared_ptr<Mask> mask, int index = -1);

    /// A new set as the options say (CloneWithoutImages, or a deep copy otherwise).
    std::unique_ptr<SharedImageSet> clone(int options = CloneAll) const;

    Properties& properties() { return m_properties; }
    const Properties& properties() const { return m_properties; }

    /// Components that belong to the images of the set rather than to the set as a whole
    /// (per-frame settings); configured and written like the set's own components().
    DataComponentList& elementwiseComponents() { return m_elementwiseComponents; }
    const DataComponentList& elementwiseComponents() const { return m_elementwiseComponents; }

    Eigen::Matrix4d matrix() const override;
    void setMatrix(const Eigen::Matrix4d& matrix) override;
    /// World to image `index` (−1: current), identity for a missing image.
    Eigen::Matrix4d matrix(int index) const;
    void setMatrix(const Eigen::Matrix4d& matrix, int index);

    /// World box of all images: the corners of each image's extent, centred on its origin.
    Geometry::AlignedBox bounds() const override;

private:
    int currentIndex() const;

    DataComponentList m_elementwiseComponents{this};
    std::vector<std::shared_ptr<SharedImage>> m_images;
    /// One per image, empty where an image has no mask.
    std::vector<std::shared_ptr<Mask>> m_masks;
    Properties m_properties;
    Modality m_modality = Modality::Any;
};
}    // namespace Revududu
