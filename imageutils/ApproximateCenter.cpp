/*
 * Reduces objects of different kinds to one rough centre each by feeding points into a running
 * mean. The overloads build on each other: a collection averages structures, a structure averages
 * the objects of one kind, and an object averages its points. An empty result travels up as an
 * empty optional and is left out of the next mean, so an object without points does not shift the
 * outcome.
 */
#include "imageutils/ApproximateCenter.h"

#include "imageutils/CenterOfMass.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>

#include <memory>
#include <vector>

namespace Revududu::RivizedPluginUtils
{
namespace
{
// The running mean of a list of points: their sum in the order given, over their count.
class PointMean
{
public:
    void add(const Eigen::Vector3d& p)
    {
        m_sum += p;
        ++m_count;
    }
    // An empty centre changes neither sum nor count; counted as zero, it would pull the mean
    // towards the origin.
    void add(const std::optional<Eigen::Vector3d>& p)
    {
        if (p)
            add(*p);
    }
    std::optional<Eigen::Vector3d> mean() const
    {
        // Without points the division would be 0 / 0 and give NaN instead of an empty result.
        if (m_count == 0)
            return std::nullopt;
        return Eigen::Vector3d(m_sum / double(m_count));
    }

private:
    Eigen::Vector3d m_sum = Eigen::Vector3d::Zero();
    std::size_t m_count = 0;
};

// Mapping the mean once equals averaging the mapped points, because an affine map preserves means.
// The fourth coordinate is dropped without a division, so the last row of `toWorld` must be 0 0 0
// 1.
std::optional<Eigen::Vector3d> mappedMean(const Eigen::Matrix4d& toWorld, const PointMean& points)
{
    const std::optional<Eigen::Vector3d> mean = points.mean();
    if (!mean)
        return std::nullopt;
    return Eigen::Vector3d((toWorld * mean->homogeneous()).head<3>());
}

// The mean of the centres of the valid objects of an object store.
template <class T>
std::optional<Eigen::Vector3d> meanOfObjectCentres(const KeyValueStore<std::unique_ptr<T>>& store)
{
    PointMean centres;
    // Each object adds one centre whatever its size: a mesh of 10000 vertices weighs as much as
    // one of 10. Invalid entries and null objects are skipped.
    for (const auto& [key, entry] : store)
        if (entry.valid() && entry.value())
            centres.add(approximateCenter(*entry.value()));
    return centres.mean();
}

std::optional<Eigen::Vector3d> meanOfKeypoints(const KeyValueStore<Eigen::Vector3d>& store)
{
    PointMean keypoints;
    for (const auto& [key, entry] : store)
        if (entry.valid())
            keypoints.add(entry.value());
    return keypoints.mean();
}
}    // namespace

std::optional<Eigen::Vector3d> approximateCenter(const Mesh& mesh)
{
    PointMean vertices;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        vertices.add(mesh.vertex(i));
    return mappedMean(mesh.matrixToWorld(), vertices);
}

// No matrix is applied, unlike for meshes, clouds and graphs. Densely placed control points draw
// the centre towards them.
std::optional<Eigen::Vector3d> approximateCenter(const Spline& spline)
{
    PointMean controlPoints;
    for (const Eigen::Vector3d& p : spline.getPoints())
        controlPoints.add(p);
    return controlPoints.mean();
}

std::optional<Eigen::Vector3d> approximateCenter(const PointCloud& cloud)
{
    PointMean points;
    for (const Eigen::Vector3d& p : cloud.points())
        points.add(p);
    return mappedMean(cloud.matrixToWorld(), points);
}

std::optional<Eigen::Vector3d> approximateCenter(const Graph& graph)
{
    PointMean nodes;
    graph.forEachNode([&](int, const Graph::NodeInfo& node) { nodes.add(node.position); });
    return mappedMean(graph.matrixToWorld(), nodes);
}

std::optional<Eigen::Vector3d> approximateCenter(const SharedImageSet& images)
{
    PointMean centres;
    for (int i = 0; i < images.size(); ++i)
        if (const SharedImage* image = images.get(i))
        {
            const auto [centre, mass] = centerOfMass(*image);
            // The mass is tested first because a single NaN centre would turn the whole mean into
            // NaN.
            if (mass > 0.0)
                centres.add(centre);
        }
    return centres.mean();
}

std::optional<Eigen::Vector3d> approximateCenter(const AnatomicalStructure& structure)
{
    // The kinds in the order of preference; the first that yields a centre decides.
    if (auto centre = meanOfKeypoints(structure.keypoints()))
        return centre;
    // Reached only without a valid keypoint: a single one outranks any number of splines or
    // meshes, and kinds are never mixed.
    if (auto centre = meanOfObjectCentres(structure.splines()))
        return centre;
    if (auto centre = meanOfObjectCentres(structure.graphs()))
        return centre;
    if (auto centre = meanOfObjectCentres(structure.pointClouds()))
        return centre;
    if (auto centre = meanOfObjectCentres(structure.meshes()))
        return centre;
    return meanOfObjectCentres(structure.images());
}

std::optional<Eigen::Vector3d> approximateCenter(const AnatomicalStructureCollection& collection)
{
    PointMean centres;
    // The cast selects the overload for structures; without it this function would call itself
    // without end.
    centres.add(approximateCenter(static_cast<const AnatomicalStructure&>(collection)));
    // The overload follows the static type, so each entry is measured as a plain structure. Own
    // centre (0, 0, 0) and structures at (3, 0, 0) and (6, 0, 0) give (3, 0, 0).
    for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
        if (const AnatomicalStructure* structure = collection.anatomicalStructure(i))
            centres.add(approximateCenter(*structure));
    return centres.mean();
}
}    // namespace Revududu::RivizedPluginUtils
