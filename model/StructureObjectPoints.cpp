/*
 * Flattens one object of an anatomical structure, chosen by key and content type, into world
 * points, and writes such points back into it. Reading appends to the caller's vector and returns
 * how many points were added, so several objects can share one vector. Meshes, point clouds and
 * graphs are mapped through their own matrix in both directions, while keypoints and spline
 * control points are copied as they stand. Writing pairs points with elements by position, so the
 * list must keep the order in which it was read.
 */
#include "model/StructureObjectPoints.h"

#include "model/AnatomicalStructure.h"
#include "model/RandomLabelCoords.h"
#include "model/StoredValue.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <memory>
#include <utility>

namespace Revududu::RivizedPluginUtils
{
using RivizedPlugin::ContentType;

namespace
{
// The homogeneous 1 lets the matrix's translation take effect. The fourth component is dropped
// without dividing by it, so the matrix has to be affine.
Eigen::Vector3d mapped(const Eigen::Matrix4d& matrix, const Eigen::Vector3d& p)
{
    return (matrix * p.homogeneous()).head<3>();
}

// Appends `count` points produced by pointAt(i), having grown the vector once.
template <class PointAt>
std::int64_t appendPoints(std::vector<Eigen::Vector3d>& points, std::size_t count, PointAt pointAt)
{
    points.reserve(points.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(pointAt(i));
    return std::int64_t(count);
}

std::int64_t appendMesh(const Mesh& mesh, std::vector<Eigen::Vector3d>& points)
{
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    return appendPoints(points, std::size_t(mesh.numberOfVertices()),
                        [&](std::size_t i) { return mapped(toWorld, mesh.vertex(int(i))); });
}

std::int64_t appendPointCloud(const PointCloud& cloud, std::vector<Eigen::Vector3d>& points)
{
    const Eigen::Matrix4d toWorld = cloud.matrixToWorld();
    return appendPoints(points, cloud.points().size(),
                        [&](std::size_t i) { return mapped(toWorld, cloud.points()[i]); });
}

std::int64_t appendGraph(const Graph& graph, std::vector<Eigen::Vector3d>& points)
{
    const Eigen::Matrix4d toWorld = graph.matrixToWorld();
    points.reserve(points.size() + std::size_t(graph.nodeCount()));
    // Counts the nodes actually visited; nodeCount() only sizes the reservation.
    std::int64_t count = 0;
    graph.forEachNode([&](int, const Graph::NodeInfo& node) {
        points.push_back(mapped(toWorld, node.position));
        ++count;
    });
    return count;
}

std::int64_t appendImage(const SharedImageSet& set, std::vector<Eigen::Vector3d>& points)
{
    const SharedImage* image = set.get(-1);
    if (!image)
        return 0;
    // At this fraction 50,500 labelled voxels of 1 cubic millimetre give 50 points. A small label
    // still gives one, an empty label none.
    const std::vector<Eigen::Vector3d> samples = getRandomLabelCoords(*image, 0, 0, 0, 0.001);
    points.reserve(points.size() + samples.size());
    points.insert(points.end(), samples.begin(), samples.end());
    return std::int64_t(samples.size());
}

// Meshes and point clouds: one point per vertex or point, written in the object's frame within
// one update.
template <class Object, class SetPoint>
void writePoints(Object& object, int count, const std::vector<Eigen::Vector3d>& points, SetPoint setPoint)
{
    // A count mismatch leaves the object untouched; checking before beginUpdate() means no update
    // is opened and no point is written.
    if (std::size_t(count) != points.size())
        return;
    // Inverted once for all points, which needs an invertible matrix. If the object is shifted by
    // (10, 0, 0), world point (12, 0, 0) is stored as (2, 0, 0).
    const Eigen::Matrix4d fromWorld = object.matrixToWorld().inverse();
    object.beginUpdate();
    for (int i = 0; i < count; ++i)
        setPoint(i, mapped(fromWorld, points[std::size_t(i)]));
    object.endUpdate();
}

void writeGraph(Graph& graph, const std::vector<Eigen::Vector3d>& points)
{
    if (std::size_t(graph.nodeCount()) != points.size())
        return;
    const Eigen::Matrix4d fromWorld = graph.matrixFromWorld();
    std::size_t k = 0;
    // The k-th node visited takes points[k], so a round trip relies on editEachNode visiting the
    // nodes in the same order as forEachNode did in appendGraph.
    graph.editEachNode([&](int, Graph::NodeInfo& node) { node.position = mapped(fromWorld, points[k++]); });
}

// The object under the key, to edit in place (the store owns it; only the entry is const).
template <class T>
T* editableObject(KeyValueStore<std::unique_ptr<T>>& store, const std::string& key)
{
    return storedObject(std::as_const(store), key);
}
}    // namespace

// Returns the number of points added behind those already in the vector. An absent object, an
// invalid entry, an object without points and an unhandled type all give 0, so the result does not
// tell them apart.
std::int64_t appendObject(const AnatomicalStructure& structure, const std::string& key, ContentType type,
                          std::vector<Eigen::Vector3d>& points)
{
    switch (type)
    {
        case ContentType::Meshes:
            if (const Mesh* mesh = storedObject(structure.meshes(), key))
                return appendMesh(*mesh, points);
            return 0;
        case ContentType::PointClouds:
            if (const PointCloud* cloud = storedObject(structure.pointClouds(), key))
                return appendPointCloud(*cloud, points);
            return 0;
        case ContentType::Keypoints:
            if (const Eigen::Vector3d* keypoint = storedValue(structure.keypoints(), key))
            {
                points.push_back(*keypoint);
                return 1;
            }
            return 0;
        case ContentType::Splines:
            if (const Spline* spline = storedObject(structure.splines(), key))
            {
                // These are the control points, not samples along the curve, which is why
                // setObjectFromVector can build a spline from them again.
                const std::vector<Eigen::Vector3d>& control = spline->getPoints();
                return appendPoints(points, control.size(), [&](std::size_t i) { return control[i]; });
            }
            return 0;
        case ContentType::Images:
            if (const SharedImageSet* set = storedObject(structure.images(), key))
                return appendImage(*set, points);
            return 0;
        case ContentType::Graphs:
            if (const Graph* graph = storedObject(structure.graphs(), key))
                return appendGraph(*graph, points);
            return 0;
        default: return 0;
    }
}

// The count from appendObject can be dropped because the vector starts empty and its size says the
// same.
std::vector<Eigen::Vector3d> getObjectAsVector(const AnatomicalStructure& structure, const std::string& key,
                                               ContentType type)
{
    std::vector<Eigen::Vector3d> points;
    appendObject(structure, key, type, points);
    return points;
}

// Changes only what is already stored under the key: an absent object or an invalid entry is
// passed over silently, as is a point count that does not fit a keypoint, mesh, point cloud or
// graph.
void setObjectFromVector(AnatomicalStructure& structure, const std::string& key, ContentType type,
                         const std::vector<Eigen::Vector3d>& points)
{
    switch (type)
    {
        case ContentType::Keypoints:
            // The lookup uses the const structure; the mutable store is indexed only once exactly
            // one point and a valid entry are certain.
            if (points.size() == 1 && storedValue(std::as_const(structure).keypoints(), key))
                structure.keypoints()[key] = points.front();
            return;
        case ContentType::PointClouds:
            if (PointCloud* cloud = editableObject(structure.pointClouds(), key))
                writePoints(*cloud, cloud->size(), points, [&](int i, const Eigen::Vector3d& p) { cloud->setPoint(i, p); });
            return;
        case ContentType::Meshes:
            if (Mesh* mesh = editableObject(structure.meshes(), key))
                writePoints(*mesh, mesh->numberOfVertices(), points,
                            [&](int i, const Eigen::Vector3d& p) { mesh->setVertex(i, p); });
            return;
        case ContentType::Splines:
            // The spline is replaced, not edited, so the number of points may change and only the
            // closed flag carries over. The new spline is built before the assignment, while the
            // old one can still be asked for that flag.
            if (const Spline* spline = storedObject(std::as_const(structure).splines(), key))
                structure.splines()[key] = std::make_unique<Spline>(points, spline->isClosed());
            return;
        case ContentType::Graphs:
            if (Graph* graph = editableObject(structure.graphs(), key))
                writeGraph(*graph, points);
            return;
        // Images end here unchanged: their points are a sparse sample of voxel centres, from which
        // the label could not be rebuilt.
        default: return;
    }
}
}    // namespace Revududu::RivizedPluginUtils
