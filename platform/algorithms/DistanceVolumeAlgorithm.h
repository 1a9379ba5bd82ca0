#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <optional>

namespace Revududu
{
class Mesh;
class SharedImageSet;

/// The signed distance of a mesh, in mm, sampled at voxel centres: negative inside, positive
/// outside, zero on the surface. The distance is exact (the nearest point of any face); the
/// sign comes from ray parity and is meaningful for closed meshes.
///
/// The grid is the current image's grid of the reference set, or, when there is no reference
/// or `useResolution` is on, a grid of its own: axis-aligned in world, `resolution` mm per
/// voxel, covering the mesh's world bounds with a margin of ownGridMargin voxels on every
/// side, so that the zero level never touches the border.
///
/// compute() leaves one image set with one single-channel float image for takeOutput(); on bad
/// input it logs why, leaves no output and sets the status to Error. Neither the mesh nor the
/// reference is owned; both must outlive compute().
class DistanceVolumeAlgorithm : public Algorithm
{
public:
    /// Voxels of the own grid's margin around the mesh bounds, on every side.
    static constexpr int ownGridMargin = 3;

    explicit DistanceVolumeAlgorithm(const Mesh* mesh = nullptr, const SharedImageSet* reference = nullptr);
    ~DistanceVolumeAlgorithm() override;

    void setMesh(const Mesh* mesh) { m_mesh = mesh; }
    void setReference(const SharedImageSet* reference) { m_reference = reference; }

    void compute() override;
    OwningDataList takeOutput() override;

    /// Voxel size of the own grid, in mm.
    Parameter<double> resolution{"resolution", 1.0, this};
    /// Samples on the own grid even when a reference set is given.
    Parameter<bool> useResolution{"useResolution", false, this};

private:
    /// The grid to sample on; empty (with the reason logged) when there is none.
    std::optional<ImageDescriptorWorld> grid() const;

    const Mesh* m_mesh;
    const SharedImageSet* m_reference;
    OwningDataList m_output;
};
}    // namespace Revududu
