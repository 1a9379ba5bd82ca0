#pragma once

#include <memory>

namespace Revududu
{
class Mesh;
class SharedImageSet;
}

namespace Revududu::RivizedPluginUtils
{
/// The surface of the current image (index −1) of `labels` at the level `isoValue` of its
/// channel 0's stored values, the object lying above the level, by the host's surface
/// extraction, in world millimetres. The image is first padded by one zero voxel on every side
/// (on a copy; the caller's set is not changed), so that a label touching the border still
/// gives a closed surface.
///
/// Null when the set has no image, the image has no memory copy of a known pixel type, or
/// nothing crosses the level. The mesh is the caller's.
std::unique_ptr<Mesh> labelToMesh(const SharedImageSet& labels, double isoValue);
}    // namespace Revududu::RivizedPluginUtils
