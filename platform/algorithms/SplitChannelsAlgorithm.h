#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;

/// Splits an image set into one single-channel image set per channel, in channel order: set c
/// holds, for every image of the input in order, an image of its channel c with the same grid,
/// pose, pixel type and intensity mapping. Each output set is a copy of the input without its
/// images (properties, modality, components and selection), so index −1 names the same image
/// as in the input.
///
/// Status 1 (with an error in the log), and no output, when the set holds no image, an image
/// has no memory copy of a known element type, or the images differ in channel count.
class SplitChannelsAlgorithm : public Algorithm
{
public:
    /// The set must outlive the algorithm; it is read, never changed.
    explicit SplitChannelsAlgorithm(SharedImageSet& images);
    ~SplitChannelsAlgorithm() override;

    void compute() override;
    /// The channel sets of the last compute, in channel order.
    OwningDataList takeOutput() override;

private:
    SharedImageSet& m_images;
    std::vector<std::unique_ptr<SharedImageSet>> m_channels;
};
}    // namespace Revududu
