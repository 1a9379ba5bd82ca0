#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>
#include <vector>

namespace Revududu
{
class Mesh;
class SharedImage;
class SharedImageSet;
template <class T>
class TypedImage;

/// Surface meshes from the current image (index −1) of an image set, by marching cubes on its
/// channel 0, in world coordinates (the meshes' matrices are the identity). A level set that is
/// closed within the image gives a closed mesh; triangles are wound counter-clockwise seen from
/// outside the object, so a closed mesh encloses a positive volume, on left- and right-handed
/// grids alike.
///
/// - Label mode (`labelMode` on): for each value of `labelValues` that some voxel holds, in list
///   order, the surface of those voxels (the 0.5 level of their indicator, whose vertices lie
///   half way between voxel centres), as if the image were padded by one voxel of another value,
///   so that a label touching the image border closes there. All labels come out of one pass over
///   the image (classSurfaces), shared among threads on large images, with the same meshes
///   whatever the number of threads. Each mesh is named "Label" followed by its value in decimal.
/// - Iso-value mode (`labelMode` off): one mesh, named "Isosurface", at the level `isoValue`
///   of the stored values, the object lying above it (`objectAboveIsoValue` on: a label or
///   intensity image) or below it (off: inside a signed distance volume, whose inside is
///   negative). No mesh when nothing crosses the level (an image border does not close it).
///
/// `smoothing` iterations of Taubin's λ/μ smoothing follow the extraction of each mesh.
///
/// In label mode the run reports one step per value of `labelValues` as a task "Extracting label
/// surfaces" on its progress sink, and polls it for cancellation before each: the first step
/// extracts every surface, each step smooths and names its value's; a cancelled run gives no
/// mesh.
///
/// Status 1 (with an error in the log) without an image, for an image without memory copy of a
/// known element type, or when the run was cancelled.
class LabelToMeshAlgorithm : public Algorithm
{
public:
    /// The label set must outlive the algorithm; it is read, never changed. The second set is
    /// part of the host's interface and not read.
    explicit LabelToMeshAlgorithm(SharedImageSet* labels, SharedImageSet* second = nullptr);
    ~LabelToMeshAlgorithm() override;

    void compute() override;
    /// The meshes of the last compute, in the order described above.
    OwningDataList takeOutput() override;

    Parameter<bool> labelMode{"labelMode", false, this};
    Parameter<std::vector<unsigned char>> labelValues{"labelValues", {}, this};
    Parameter<double> isoValue{"isoValue", 0.5, this};
    Parameter<int> smoothing{"smoothing", 0, this};
    Parameter<bool> objectAboveIsoValue{"objectAboveIsoValue", true, this};

private:
    /// False when the run was cancelled.
    template <class T>
    bool extractLabels(const SharedImage& image, const TypedImage<T>& labels);

    SharedImageSet* m_labels;
    std::vector<std::unique_ptr<Mesh>> m_meshes;
};
}    // namespace Revududu
