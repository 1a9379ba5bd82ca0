/*
 * Smooths a mesh by way of a volume: the mesh becomes a signed distance grid, and the grid's zero
 * level becomes the new mesh.
 */
#include "imageutils/SmoothMesh.h"

#include "imageutils/FirstImageSet.h"
#include "platform/algorithms/DistanceVolumeAlgorithm.h"
#include "platform/algorithms/LabelToMeshAlgorithm.h"
#include "platform/data/Mesh.h"

namespace Revududu::RivizedPluginUtils
{
std::unique_ptr<Mesh> smoothMesh(const Mesh& mesh, int smoothing, double resolution, Progress* progress)
{
    DistanceVolumeAlgorithm distanceVolume(&mesh);
    // The grid's cost grows with the cube of its fineness: going from 2 mm to 1 mm means about
    // eight times the voxels.
    distanceVolume.resolution.setValue(resolution);
    distanceVolume.useResolution.setValue(true);
    distanceVolume.setProgress(progress);
    distanceVolume.compute();
    const std::unique_ptr<SharedImageSet> distances = firstImageSet(distanceVolume.takeOutput());
    if (!distances)
        return nullptr;

    // The inside of a signed distance is negative: the object lies below the zero level.
    LabelToMeshAlgorithm surface(distances.get());
    surface.isoValue.setValue(0.0);
    surface.smoothing.setValue(smoothing);
    // The volume holds continuous distances rather than labels, so label mode is off and the level
    // is exactly 0, where the sign changes.
    surface.labelMode.setValue(false);
    surface.objectAboveIsoValue.setValue(false);
    surface.compute();
    std::vector<std::unique_ptr<Mesh>> meshes = surface.takeOutput().extractAll<Mesh>();
    return meshes.empty() ? nullptr : std::move(meshes.front());
}
}    // namespace Revududu::RivizedPluginUtils
