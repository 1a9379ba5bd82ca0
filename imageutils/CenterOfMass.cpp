/*
 * Turns the four sums of an image, three weighted coordinates and the total weight, into a centre
 * and a mass.
 */
#include "imageutils/CenterOfMass.h"

#include "imageutils/CenterOfMassSums.h"
#include "platform/image/SharedImage.h"

#include <limits>

namespace Revududu::RivizedPluginUtils
{
std::pair<Eigen::Vector3d, double> centerOfMass(const SharedImage& image, std::optional<double> threshold)
{
    const Eigen::VectorXd s = ImageMath::centerOfMassSums(image, threshold);
    if (s.size() != 4)
        return {Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()), 0.0};
    const Eigen::Vector3d& spacing = image.descriptor().spacing;
    // Sums (20, 40, 60, 2) at spacing 1 × 1 × 3 give centre (10, 20, 30) and mass 6.
    return {s.head<3>() / s[3], s[3] * spacing[0] * spacing[1] * spacing[2]};
}
}    // namespace Revududu::RivizedPluginUtils
