#pragma once

#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/Mask.h"

namespace Revududu
{
/// A mask by an intensity range: a point is contained where the intensity of the mask image's
/// nearest voxel (channel 0, read through its shift and scale) lies in [minimum, maximum].
class ExplicitIntensityMask : public Mask
{
public:
    /// The mask for `frame` from `maskImage` (shared from then on, not null). The mask image
    /// need not share the frame's grid: contains() answers through world coordinates.
    ExplicitIntensityMask(const SharedImage& frame, std::shared_ptr<SharedImage> maskImage, float minimum,
                          float maximum);

    bool contains(const Eigen::Vector3d& world) const override;

    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    /// The grid of the frame the mask was made for.
    const ImageDescriptorWorld& frameGrid() const { return m_frameGrid; }

private:
    float m_minimum;
    float m_maximum;
    ImageDescriptorWorld m_frameGrid;
};
}    // namespace Revududu
