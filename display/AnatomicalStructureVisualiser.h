#pragma once

#include "display/GlMeshOutline.h"
#include "platform/display/GlArrow.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPlane.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlPolyLine.h"
#include "platform/display/GlSpline.h"

#include <Eigen/Core>

#include <memory>
#include <set>
#include <string>

namespace Revududu
{
class AnatomicalStructure;
class DataComponentList;
class Graph;
class Mesh;
class PointCloud;
class Properties;
class Spline;

/// Shows the stored objects of one anatomical structure: one host GL object per stored mesh
/// (two: surface and outline), point cloud, keypoint, plane (two: plane and normal arrow),
/// spline (two: smooth curve and polyline) and graph.
///
/// The create functions make the GL object of a stored value, invisible (the point cloud's
/// excepted). The update functions style it: each resolves the object's style afresh
/// (ObjectStyle), sets visibility first and, when the object ends up hidden, changes nothing
/// else, so a hidden object keeps its last geometry and style; otherwise it rewrites geometry
/// and every style setting. Their arguments are the entry's key, the stored value, the GL
/// object, the shown collection's data components (where its display options live), the
/// structure's pseudo-classes now, the structure and the entry's attributes. None throws.
class AnatomicalStructureVisualiser
{
public:
    template <class Value, class GlT>
    using Update = void(const std::string& key, const Value& value, GlT& object, DataComponentList& dataComponents,
                        const std::set<std::string>& pseudoClasses, const AnatomicalStructure& structure,
                        const Properties& entryAttributes);

    static std::unique_ptr<GlMesh> createGlMesh(const Mesh& mesh);
    static Update<Mesh, GlMesh> updateGlMesh;
    static std::unique_ptr<GlMeshOutline> createGlMeshOutline(const Mesh& mesh);
    static Update<Mesh, GlMeshOutline> updateGlMeshOutline;

    /// Visible from the start, drawing the cloud it is made on (not owned).
    static std::unique_ptr<GlPointCloud> createGlPointCloud(const PointCloud& pointCloud);
    static Update<PointCloud, GlPointCloud> updateGlPointCloud;
    static std::unique_ptr<GlPoint> createGlPoint(const Eigen::Vector3d& point);
    static Update<Eigen::Vector3d, GlPoint> updateGlPoint;

    /// Planes come as (n, d) with n·x + d = 0, n of any non-zero length. A plane whose normal
    /// is zero or not finite has no orientation: its update sets visibility and colour and
    /// leaves the plane's matrix and the arrow's points as they were.
    static std::unique_ptr<GlPlane> createGlPlane(const Eigen::Vector4d& plane);
    static Update<Eigen::Vector4d, GlPlane> updateGlPlane;
    static std::unique_ptr<GlArrow> createGlArrow(const Eigen::Vector4d& plane);
    static Update<Eigen::Vector4d, GlArrow> updateGlArrow;

    /// The GL spline owns a copy of the spline.
    static std::unique_ptr<GlSpline> createGlSpline(const Spline& spline);
    static Update<Spline, GlSpline> updateGlSpline;
    static std::unique_ptr<GlPolyLine> createGlPolyLine(const Spline& spline);
    static Update<Spline, GlPolyLine> updateGlPolyLine;

    /// Draws the graph it is made on (not owned); the graph's own display options say how.
    static std::unique_ptr<GlGraph> createGlGraph(const Graph& graph);
    static Update<Graph, GlGraph> updateGlGraph;
};
}    // namespace Revududu
