#pragma once

#include <Eigen/Core>

#include <memory>
#include <optional>

namespace Revududu
{
class MemImage;
class SharedImage;

/// Which world points an image's algorithms should consider, given by a mask image: the image
/// is sampled at the point's nearest voxel, so a mask on another grid than the image it is
/// attached to still answers right. Points beyond the mask image's grid are never contained.
///
/// A mask reads its image's voxels and pose as they are when it is made; it shares the image
/// and keeps it alive. Masks are attached, shared, to the frames of an image set
/// (SharedImageSet::setMask).
class Mask
{
public:
    virtual ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;

    /// Whether the world point (mm) lies in the mask.
    virtual bool contains(const Eigen::Vector3d& world) const = 0;

    /// The mask image.
    SharedImage* maskImage() const { return m_image.get(); }

protected:
    /// `image` must not be null.
    explicit Mask(std::shared_ptr<SharedImage> image);

    /// Channel 0 of the voxel nearest to the world point (halves away from zero): the stored
    /// element and its intensity (stored / scale − shift); none beyond the grid or for an image
    /// without voxels in memory.
    struct Sample
    {
        double stored;
        double intensity;
    };
    std::optional<Sample> sample(const Eigen::Vector3d& world) const;

private:
    std::shared_ptr<SharedImage> m_image;
    std::shared_ptr<const MemImage> m_voxels;
    Eigen::Matrix4d m_worldToPixel;
};
}    // namespace Revududu
