#pragma once

#include <Eigen/Core>

#include <optional>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class Graph;
class Mesh;
class PointCloud;
class SharedImageSet;
class Spline;
}

// Rough centres (world mm) of structure objects, structures and collections, for aligning
// them by translation. A centre is empty when the object gives no point. Means are unweighted
// and summed in index order.
namespace Revududu::RivizedPluginUtils
{
/// The mean of the vertices, mapped by the mesh's matrix to world.
std::optional<Eigen::Vector3d> approximateCenter(const Mesh& mesh);
/// The mean of the control points, as stored.
std::optional<Eigen::Vector3d> approximateCenter(const Spline& spline);
/// The mean of the points, mapped by the cloud's matrix to world.
std::optional<Eigen::Vector3d> approximateCenter(const PointCloud& cloud);
/// The mean of the node positions (in node order), mapped by the graph's matrix to world.
std::optional<Eigen::Vector3d> approximateCenter(const Graph& graph);
/// The mean of the intensity-weighted centres of mass of the images whose mass is positive;
/// empty when no image has one.
std::optional<Eigen::Vector3d> approximateCenter(const SharedImageSet& images);
/// The mean of the centres of the first kind that yields any, in this order: keypoints (each
/// one a centre), splines, graphs, point clouds, meshes, image sets. Planes and deformations
/// never count. A big and a tiny mesh give the midpoint of their centres.
std::optional<Eigen::Vector3d> approximateCenter(const AnatomicalStructure& structure);
/// The mean of the centre of the collection's own objects (first, when it has one) and of the
/// centre of each of its structures that has one, in index order.
std::optional<Eigen::Vector3d> approximateCenter(const AnatomicalStructureCollection& collection);
}    // namespace Revududu::RivizedPluginUtils
