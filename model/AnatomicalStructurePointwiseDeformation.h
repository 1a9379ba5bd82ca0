#pragma once

#include "transforms/ScaledIso3.h"
#include "transforms/TransformFits.h"

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace Revududu
{
class Graph;
class Mesh;
class PointCloud;
class Spline;

/// The deformation of one point-based object of a structure (a mesh, point cloud, graph or
/// spline), in world coordinates (mm): point i of the object, at p_i, is carried to
/// linearPart(p_i + d_i), with d_i = 0 when there are no displacements. When present, the
/// displacements hold exactly one vector per point of the object, in the object's point order.
/// For meshes, point clouds and graphs p_i is the world position of the point (the object's
/// matrix to world applied to it); for splines the stored control point.
///
/// A plain value: copies are independent.
class AnatomicalStructurePointwiseDeformation
{
public:
    /// The identity, written about the given centre; the centre only matters once the
    /// deformation is composed with other similarities.
    explicit AnatomicalStructurePointwiseDeformation(const Eigen::Vector3d& center)
        : linearPart(std::optional<Eigen::Vector3d>(center))
    {
    }

    AnatomicalStructurePointwiseDeformation(const ScaledIso3& linearPart,
                                            std::optional<std::vector<Eigen::Vector3d>> displacements)
        : linearPart(linearPart)
        , displacements(std::move(displacements))
    {
    }

    /// The deformation that carries the source points (columns) onto the target points: the
    /// least-squares similarity of source onto target (scale 1 when `rigid`), plus, when some
    /// point then misses its target by more than 1e-5 mm, one displacement per point (all of
    /// them, zero ones included) so that every source point lands exactly on its target. No
    /// points, or different numbers of them, give the identity without a centre, unfitted.
    AnatomicalStructurePointwiseDeformation(const RivizedPluginUtils::PointMatrixView& target,
                                            const RivizedPluginUtils::PointMatrixView& source, bool rigid);
    /// The same over two lists of points.
    AnatomicalStructurePointwiseDeformation(const std::vector<Eigen::Vector3d>& target,
                                            const std::vector<Eigen::Vector3d>& source, bool rigid);
    /// The same over two objects of one kind, matched point by point: mesh vertices, cloud
    /// points and graph nodes (in node order) at their world positions, spline control points
    /// as stored. An empty target gives the identity without a centre, as do different counts.
    AnatomicalStructurePointwiseDeformation(const Mesh& target, const Mesh& source, bool rigid);
    AnatomicalStructurePointwiseDeformation(const PointCloud& target, const PointCloud& source, bool rigid);
    AnatomicalStructurePointwiseDeformation(const Graph& target, const Graph& source, bool rigid);
    AnatomicalStructurePointwiseDeformation(const Spline& target, const Spline& source, bool rigid);

    ScaledIso3 linearPart;
    std::optional<std::vector<Eigen::Vector3d>> displacements;
};

/// The deformation followed by `transform`: linear part transform · linearPart, the
/// displacements unchanged.
AnatomicalStructurePointwiseDeformation operator*(const ScaledIso3& transform,
                                                  const AnatomicalStructurePointwiseDeformation& deformation);
}    // namespace Revududu
