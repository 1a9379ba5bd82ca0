#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::AnatomicalStructureProcessing
{
/// Replaces every mesh of every structure of a collection by a smoothed re-meshing of it
/// (RivizedPluginUtils::smoothMesh with "smoothing" and "resolution"), in place: each entry keeps
/// its attributes and its store announces the change. A mesh that cannot be re-meshed stays, with
/// an error in the log. Progress: one task "Smoothing meshes..." per structure, one step per
/// mesh, polled for cancellation before each mesh; within it each mesh's re-meshing reports its
/// distance grid slice by slice ("Computing the distance to the surface"), and is polled there
/// too: a mesh whose re-meshing is cancelled stays as it was. The run ends with
/// status 0, or 1 when a mesh could not be re-meshed or the run was cancelled (the meshes
/// smoothed so far stay smoothed).
///
/// Before any mesh changes, the run is refused (status 1, one error naming the parameter) when a
/// parameter lies outside its range or when the re-meshing grid that "resolution" implies for
/// some mesh would hold more than MemoryBudget::maxParameterGridVoxels voxels or need more memory
/// than the process can take.
///
/// The algorithm refers to the collection and does not own it.
class SmoothMeshes : public Algorithm
{
public:
    explicit SmoothMeshes(AnatomicalStructureCollection& collection);
    ~SmoothMeshes() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new algorithm on that collection (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& collection() const { return m_collection; }

    /// Iterations of surface smoothing after the re-meshing, 0 to 1000.
    Parameter<int> smoothing{"smoothing", 0, this};
    /// Grid resolution of the re-meshing (mm), 0.01 to 100.
    Parameter<double> resolution{"resolution", 1.0, this};

private:
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu::AnatomicalStructureProcessing
