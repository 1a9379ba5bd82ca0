#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;

/// Keeps the largest connected components of the foreground of every image of a set.
///
/// The foreground of an image is the set of voxels whose channel 0 stands for a value (stored
/// value through the intensity mapping) strictly greater than `threshold`. The
/// `componentsKept` largest components are kept; of equal sizes the one reached first in voxel
/// order (x fastest, then y, then z) wins. Voxels are neighbours when they share a face, or
/// with `fullConnectivity` also an edge or a corner.
///
/// The output is one image set holding, per input image, an unsigned 8-bit image on its grid
/// and pose with its channel count: 1 in every channel of a kept voxel, 0 elsewhere.
///
/// No output and status 1 when an image holds no foreground voxel (nothing to keep; not logged,
/// callers judge by the output), and, with an error in the log, when the set holds no image, an
/// image has no memory copy of a known element type, or `componentsKept` is below 1.
class ConnectedComponentsAlgorithm : public Algorithm
{
public:
    /// The set must outlive the algorithm; it is read, never changed.
    explicit ConnectedComponentsAlgorithm(SharedImageSet& images);
    ~ConnectedComponentsAlgorithm() override;

    void compute() override;
    /// The mask image set of the last compute.
    OwningDataList takeOutput() override;

    // In the order the host declares them; callers written against the host set them by position.
    Parameter<float> threshold{"threshold", 0.0f, this};
    Parameter<int> componentsKept{"componentsKept", 1, this};
    Parameter<bool> fullConnectivity{"fullConnectivity", false, this};

private:
    SharedImageSet& m_images;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu
