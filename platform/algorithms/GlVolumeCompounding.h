#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;

/// Compounds volumes into one image set covering all of them.
///
/// The output grid has the first input's orientation, spacing and lattice, grown to cover every
/// input, and the first input's pixel type, channel count and value mapping. An input whose
/// voxel centres lie on that lattice (crops of one image) is copied without interpolation;
/// any other input is sampled trilinearly. Each input contributes its current image.
///
/// Modes (setMode):
/// - `Maximum` (3): each voxel takes the maximum over the inputs that cover it, and 0 where
///   none does, so joined segmentations become their union and crops of one image agree where
///   they overlap.
/// - `Mean` (0, the default): the mean over the covering inputs, 0 where none does.
///
/// No input, an input without a readable image, or inputs of different channel counts give no
/// output and status Error. The inputs are referred to, not owned, and stay unchanged.
class GlVolumeCompounding : public Algorithm
{
public:
    enum Mode : int
    {
        Mean = 0,
        Maximum = 3,
    };

    explicit GlVolumeCompounding(std::vector<SharedImageSet*> images);
    ~GlVolumeCompounding() override;

    /// A value other than the modes above is taken as `Mean`.
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    void compute() override;
    /// The compounded image set as the only item; empty before a successful compute() and
    /// after the output was taken.
    OwningDataList takeOutput() override;

private:
    std::vector<SharedImageSet*> m_images;
    int m_mode = Mean;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
