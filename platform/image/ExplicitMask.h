#pragma once

#include "platform/image/Mask.h"

namespace Revududu
{
/// A mask given voxel by voxel: a point is contained where the mask image's nearest voxel holds
/// a non-zero element (channel 0).
class ExplicitMask : public Mask
{
public:
    /// The mask of `image`, which it shares from then on; null for a null image.
    static std::unique_ptr<ExplicitMask> convert(std::shared_ptr<SharedImage> image);

    bool contains(const Eigen::Vector3d& world) const override;

private:
    using Mask::Mask;
};
}    // namespace Revududu
