#pragma once

#include "platform/algorithms/TriangleSurface.h"

#include <Eigen/Core>

namespace Revududu
{
class MeshSurfaceSearch;

/// The world motion that brings a moving surface onto a fixed one by iterated closest points:
/// starting from the motion that matches their area centroids, each round pairs sample
/// vertices of the moving surface with their closest points on the fixed surface (and, when
/// `symmetric`, sample vertices of the fixed surface with their closest points on the moved
/// moving surface), each surface's pairs weighing as much as the other's, and improves the
/// motion by a Gauss–Newton step on the distances along the surface normals plus a tenth of the
/// full distances (point-to-plane pairs converge in a few rounds where point-to-point pairs
/// creep). The motion is a similarity (rotation, isotropic scale, translation) or, when
/// `affine`, a similarity refined into a full affine motion.
///
/// The symmetric pairs keep a motion from shrinking the moving surface onto part of the fixed
/// one. Surfaces without faces give the identity.
Eigen::Matrix4d closestPointAlignment(const MeshSurfaceSearch& fixed, const TriangleSurface& moving, bool affine,
                                      bool symmetric);
}    // namespace Revududu
