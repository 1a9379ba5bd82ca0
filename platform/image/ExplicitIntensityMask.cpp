/*
 * Tests a world point by comparing the mask image's intensity there with two inclusive bounds.
 */
#include "platform/image/ExplicitIntensityMask.h"

#include "platform/image/SharedImage.h"

namespace Revududu
{
ExplicitIntensityMask::ExplicitIntensityMask(const SharedImage& frame, std::shared_ptr<SharedImage> maskImage,
                                             float minimum, float maximum)
    : Mask(std::move(maskImage))
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_frameGrid(frame.descriptorWorld())
{
}

bool ExplicitIntensityMask::contains(const Eigen::Vector3d& world) const
{
    const std::optional<Sample> value = sample(world);
    // Without a sample the point is outside; a range of [100, 200] takes 200 but not 200.5.
    return value && value->intensity >= double(m_minimum) && value->intensity <= double(m_maximum);
}
}    // namespace Revududu
