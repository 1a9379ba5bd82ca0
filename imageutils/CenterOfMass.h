#pragma once

#include <Eigen/Core>

#include <optional>
#include <utility>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::RivizedPluginUtils
{
/// The centre (world mm) and the mass of an image, from channel 0 in unscaled units (stored /
/// scale − shift): with a threshold t, of the voxels whose value is greater than t (NaN never
/// is), the mass being their volume in mm³; without, weighted by the value, the mass being the
/// summed value times the voxel volume. Voxels sit at their centres, placed by the image's
/// matrix to world.
///
/// The centre is the weighted mean position: not a number where the mass is 0, which callers
/// test before they use the centre. An image that cannot be summed (a pixel type without CPU
/// form, no memory copy of its own type, when the GPU does not take it) has mass 0 and a NaN
/// centre.
std::pair<Eigen::Vector3d, double> centerOfMass(const SharedImage& image,
                                                std::optional<double> threshold = std::nullopt);
}    // namespace Revududu::RivizedPluginUtils
