#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::RivizedPluginUtils
{
/// A reproducible random sample of the voxels of a label image, as world points (mm): the
/// centres of k of the n selected voxels, k = trunc(voxel volume · n · fraction) but at least 1
/// (with fraction 0.001, the label's volume in millilitres). The same image always gives the
/// same points: each call draws with a new generator seeded with 11
/// (getRandomIndices), and the points come in scan order (x fastest, then y, then z).
///
/// A voxel is selected by its test element, read from the image's memory copy: channel 1 of
/// the voxel when the image has two channels or more, channel 0 of a one-channel image. Signed
/// integers count when above 0, unsigned integers when not 0, float, half-float and double
/// values when above 0.5. An image without a memory copy, or of another element type, gives
/// no point.
///
/// The three integers are kept for callers written against this signature and are not read.
std::vector<Eigen::Vector3d> getRandomLabelCoords(const SharedImage& image, int, int, int, double fraction);
}    // namespace Revududu::RivizedPluginUtils
