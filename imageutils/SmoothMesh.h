#pragma once

#include <memory>

namespace Revududu
{
class Mesh;
class Progress;
}

namespace Revududu::RivizedPluginUtils
{
/// A smoothed copy of a closed mesh: the zero level of the mesh's signed distance, sampled on
/// an axis-aligned grid of `resolution` mm around it, re-extracted as a surface and smoothed
/// by `smoothing` iterations of the host's surface smoothing, in world millimetres. Details
/// finer than the resolution are lost; the input mesh is not changed.
///
/// Null when the host gives no distance volume (a mesh without faces, a resolution that is not
/// positive) or no surface, or when `progress` cancels the work; the grid's distances, the
/// long part at a fine resolution, report to it slice by slice. The mesh is the caller's.
std::unique_ptr<Mesh> smoothMesh(const Mesh& mesh, int smoothing, double resolution, Progress* progress = nullptr);
}    // namespace Revududu::RivizedPluginUtils
