#pragma once

#include "platform/algorithms/ScalarGrid.h"

#include <vector>

namespace Revududu
{
class SharedImage;

/// An image at several resolutions for coarse-to-fine registration: the values of its first
/// channel as floats (the intensity mapping applied), halved in size from one level to the
/// next by averaging blocks of 2×2×2 voxels. An axis of one voxel stays as it is, so 2D images
/// shrink in-plane only.
///
/// Each level knows where its voxel centres lie: its pixelToWorld is the image's pose when the
/// pyramid was built.
class ImagePyramid
{
public:
    /// At most `levels` levels, finest first; a level is added only while its smallest
    /// dimension above one voxel keeps at least minimumSize voxels. Empty for an image without
    /// a memory copy or without voxels.
    ImagePyramid(const SharedImage& image, int levels);
    /// No level.
    ImagePyramid() = default;

    /// Smallest size of a coarser level along an axis that is not flat.
    static constexpr int minimumSize = 8;

    bool empty() const { return m_levels.empty(); }
    int size() const { return int(m_levels.size()); }
    /// Level 0 is the image itself.
    const ScalarGrid& level(int i) const { return m_levels[std::size_t(i)]; }

private:
    std::vector<ScalarGrid> m_levels;
};
}    // namespace Revududu
