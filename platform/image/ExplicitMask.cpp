/*
 * Tests a world point by the element the mask image stores there.
 */
#include "platform/image/ExplicitMask.h"

namespace Revududu
{
std::unique_ptr<ExplicitMask> ExplicitMask::convert(std::shared_ptr<SharedImage> image)
{
    if (!image)
        return nullptr;
    return std::unique_ptr<ExplicitMask>(new ExplicitMask(std::move(image)));
}

bool ExplicitMask::contains(const Eigen::Vector3d& world) const
{
    const std::optional<Sample> value = sample(world);
    // Negative elements count as inside too; without a sample the point is outside.
    return value && value->stored != 0.0;
}
}    // namespace Revududu
