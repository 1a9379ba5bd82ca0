#pragma once

#include "model/AnatomicalStructurePointwiseDeformation.h"
#include "transforms/ScaledIso3.h"

#include <Eigen/Core>

namespace Revududu
{
class Graph;
class Mesh;
class PointCloud;
class Spline;

/// The pose (matrix to world) `pose` moved by `transform`. Without a centre only the
/// translation moves it. With a centre c the rotation R turns the pose's axes (the scale does
/// not enter the pose) and its origin p goes to c + s R (p − c) + t; objects placed by the pose
/// take the scale through their local coordinates.
Eigen::Matrix4d applyDeformation(const ScaledIso3& transform, const Eigen::Matrix4d& pose);

/// Writes into `target` the points of `source` carried by `transform` · `deformation`: target
/// point i lies in world at transform(linearPart(p_i + d_i)), p_i the world position of source
/// point i. `target` is normally a copy of `source` (the same topology) or `source` itself.
///
/// The target's pose becomes the source's moved by the combined similarity (without its scale);
/// its local points are written so that, through that pose, they lie where they must. Meshes
/// are written in one update, then take the pose and recompute their face normals and their
/// vertex normals (weighted by corner angles) in a second one; point clouds are written in one
/// update and then take the pose; graphs write each node position (edges and other node data
/// stay) and take the pose; splines replace their control points (they have no pose).
///
/// False, with the target untouched, when the point counts of source and target differ, or
/// when the deformation's displacements are not one per point.
bool applyDeformation(const Mesh& source, const ScaledIso3& transform,
                      const AnatomicalStructurePointwiseDeformation& deformation, Mesh& target);
bool applyDeformation(const Mesh& source, const AnatomicalStructurePointwiseDeformation& deformation, Mesh& target);
bool applyDeformation(const PointCloud& source, const AnatomicalStructurePointwiseDeformation& deformation,
                      PointCloud& target);
bool applyDeformation(const Graph& source, const AnatomicalStructurePointwiseDeformation& deformation, Graph& target);
bool applyDeformation(const Spline& source, const AnatomicalStructurePointwiseDeformation& deformation, Spline& target);
}    // namespace Revududu
