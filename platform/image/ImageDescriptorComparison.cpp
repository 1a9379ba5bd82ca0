/*
 * Compares two placed layouts part by part and leaves at the first selected part that differs; the
 * exact tests come before the tolerant ones.
 */
#include "platform/image/ImageDescriptorComparison.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
bool close(double a, double b, double precision)
{
    // Above magnitude 1 the tolerance grows with the larger value: at precision 1e-6, 1000 and
    // 1000.0005 agree, since 0.0005 is below 0.001.
    return std::abs(a - b) <= precision * std::max({1.0, std::abs(a), std::abs(b)});
}

bool closeMatrices(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b, double precision)
{
    // maxCoeff() does not reliably pass on a NaN, so non-finite entries are refused before
    // differences are taken.
    if (!a.allFinite() || !b.allFinite())
        return false;
    if ((a.topLeftCorner<3, 3>() - b.topLeftCorner<3, 3>()).cwiseAbs().maxCoeff() > precision)
        return false;
    const Eigen::Vector3d ta = a.topRightCorner<3, 1>(), tb = b.topRightCorner<3, 1>();
    // Translations are compared by the length of their difference, not per axis, and the bottom
    // rows must be equal exactly.
    return (ta - tb).norm() <= precision * std::max({1.0, ta.norm(), tb.norm()}) && a.row(3) == b.row(3);
}
}    // namespace

bool isApprox(const ImageDescriptorWorld& a, const ImageDescriptorWorld& b, unsigned flags, double precision)
{
    if ((flags & CompareDimensions) && a.dimensions() != b.dimensions())
        return false;
    if ((flags & ComparePixelType) && a.pixelType != b.pixelType)
        return false;
    if ((flags & CompareChannels) && a.channels != b.channels)
        return false;
    if ((flags & CompareIntensityMapping) &&
        !(close(a.shift, b.shift, precision) && close(a.scale, b.scale, precision)))
        return false;
    if (flags & CompareSpacing)
        for (int i = 0; i < 3; ++i)
            if (!close(a.spacing[i], b.spacing[i], precision))
                return false;
    return !(flags & CompareMatrix) || closeMatrices(a.matrixToWorld, b.matrixToWorld, precision);
}
}    // namespace Revududu
