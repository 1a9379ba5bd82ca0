#pragma once

#include "display/AnatomicalStructureVisualiserBase.h"
#include "display/GlMeshOutline.h"
#include "display/KeyValueStoreVisualiser.h"
#include "model/ContentType.h"
#include "model/KeyValueStore.h"
#include "platform/core/NotCopyable.h"
#include "platform/display/GlArrow.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPlane.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlPolyLine.h"
#include "platform/display/GlSpline.h"
#include "style/StyleSheet.h"

#include <Eigen/Core>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Revududu
{
class ASCVisualiser;
class AnatomicalStructure;
class DataComponentList;
class Graph;
class Mesh;
class ObjectStyle;
class PointCloud;
class Properties;
class SharedImageSet;
class Spline;

/// Shows the stored objects of one anatomical structure, or the collection's own objects when
/// built on the collection: one host GL object per stored mesh (two: surface and outline),
/// point cloud, keypoint, plane (two: plane and normal arrow), spline (two: smooth curve and
/// polyline) and graph, each kept by a store visualiser; and the structure's image sets, as
/// layers of the slice views only. Deformations are not shown.
///
/// Views, data components and pseudo-classes come from the collection visualiser, which owns
/// this one: all objects of a collection live in the same views and are styled from the same
/// display options. Objects are made (and put into the views the collection is shown in) at
/// construction and as entries come; updateAll() styles them and puts the images into the
/// slice views. An image is a layer from the first restyle that finds it visible (or its
/// entry's arrival) until a style hides it, its entry goes, or its structure leaves the view;
/// a replaced image set takes over its layer and 2-D settings. A visible image already shown
/// keeps the window and level the user gave it, and a slice's layer list is handed back only
/// when it really changed.
///
/// The destructor takes nothing out of any view: the owner does that first
/// (removeFromViews()). The structure and the parent must outlive the visualiser.
///
/// The create functions make the GL object of a stored value, invisible (the point cloud's
/// excepted). The update functions style it: each resolves the object's style afresh
/// (ObjectStyle), sets visibility first and, when the object ends up hidden, changes nothing
/// else, so a hidden object keeps its last geometry and style; otherwise it rewrites geometry
/// and every style setting. Their arguments are the entry's key, the stored value, the GL
/// object, the shown collection's data components (where its display options live), the
/// structure's pseudo-classes now, the structure and the entry's attributes. None throws.
class AnatomicalStructureVisualiser : public AnatomicalStructureVisualiserBase, public Utils::NotCopyable
{
public:
    /// Makes the GL objects of every stored object, in the views the parent is shown in now,
    /// styled; the images wait for the first updateAll().
    AnatomicalStructureVisualiser(AnatomicalStructure& structure, ASCVisualiser& parent);
    /// Deletes the GL objects (graphs first, meshes last) and stops following the structure.
    ~AnatomicalStructureVisualiser() override;

    /// Adds every GL object to every given view; images are not handled here.
    void addToViews(std::set<GlView*> views) override;
    /// Takes the images out of the given slice views, then every GL object out of every given
    /// view.
    void removeFromViews(std::set<GlView*> views) override;

    /// The collection's view set.
    std::set<GlView*>& views() override;
    AnatomicalStructure& as() override;
    /// The collection's data components.
    DataComponentList& dataComponents() override;
    /// What the collection visualiser says of this structure now.
    std::set<std::string> pseudoClasses() override;
    /// Restyles every GL object, then shows or hides each image by its style. The style of an
    /// entry is resolved once for all the GL objects it has (a mesh and its outline, a plane and
    /// its arrow, a spline's curve and polyline), as the update functions would resolve it.
    void updateAll() override;

    /// Shows or hides each image of the structure, in key order, in every slice view of the
    /// collection by its style: a style whose "visibility" is false takes the image's layers
    /// out; otherwise an image not yet in a slice is appended on top with window 1 and level
    /// 0.5, and an image already there is left as it is.
    void updateImages(DataComponentList& dataComponents, const std::set<std::string>& pseudoClasses,
                      AnatomicalStructure& structure);
    /// Takes every image of the structure out of the given slice views.
    void removeImagesFromViews(std::set<GlView*> views);

    /// The GL objects, one store visualiser per pair of store and kind of GL object.
    template <class T, class GlT>
    using StoreVisualiser = KeyValueStoreVisualiser<T, GlT, AnatomicalStructure>;
    const StoreVisualiser<std::unique_ptr<Mesh>, GlMesh>& meshes() const { return m_meshes; }
    const StoreVisualiser<std::unique_ptr<Mesh>, GlMeshOutline>& meshOutlines() const { return m_meshOutlines; }
    const StoreVisualiser<std::unique_ptr<PointCloud>, GlPointCloud>& pointClouds() const { return m_pointClouds; }
    const StoreVisualiser<Eigen::Vector3d, GlPoint>& keypoints() const { return m_keypoints; }
    const StoreVisualiser<Eigen::Vector4d, GlPlane>& planes() const { return m_planes; }
    const StoreVisualiser<Eigen::Vector4d, GlArrow>& planeArrows() const { return m_planeArrows; }
    const StoreVisualiser<std::unique_ptr<Spline>, GlSpline>& splines() const { return m_splines; }
    const StoreVisualiser<std::unique_ptr<Spline>, GlPolyLine>& polyLines() const { return m_polyLines; }
    const StoreVisualiser<std::unique_ptr<Graph>, GlGraph>& graphs() const { return m_graphs; }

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

private:
    /// What an update function writes, from the entry's style already resolved.
    template <class Value, class GlT>
    using Style = void(const ObjectStyle& style, const std::string& key, const Value& value, GlT& object,
                       const AnatomicalStructure& structure, const Properties& entryAttributes);

    static Style<Mesh, GlMesh> styleGlMesh;
    static Style<Mesh, GlMeshOutline> styleGlMeshOutline;
    static Style<PointCloud, GlPointCloud> styleGlPointCloud;
    static Style<Eigen::Vector3d, GlPoint> styleGlPoint;
    static Style<Eigen::Vector4d, GlPlane> styleGlPlane;
    static Style<Eigen::Vector4d, GlArrow> styleGlArrow;
    static Style<Spline, GlSpline> styleGlSpline;
    static Style<Spline, GlPolyLine> styleGlPolyLine;
    static Style<Graph, GlGraph> styleGlGraph;

    /// Restyles the GL objects that the given store visualisers (each with its style function)
    /// keep for the entries of one store, in key order, resolving each entry's style once.
    template <class T, class... Styling>
    void restyleStore(const KeyValueStore<T>& store, RivizedPlugin::ContentType type,
                      const std::vector<const RivizedPlugin::StyleSheet::StyleRule*>& rules,
                      const std::set<std::string>& pseudoClasses, Styling... stylings);

    /// Calls `visit` with each store visualiser, in member order.
    template <class Visit>
    void forEachStoreVisualiser(Visit&& visit);

    /// Shows or hides one image set by the style of its entry.
    void updateImage(const std::string& key, SharedImageSet& images, const Properties& entryAttributes,
                     DataComponentList& dataComponents, const std::set<std::string>& pseudoClasses,
                     AnatomicalStructure& structure);
    void onImageAdded(const std::string& key, SharedImageSet& images, const Properties& entryAttributes);
    void onImageRemoved(const SharedImageSet& images);
    void onImageReplaced(const SharedImageSet& previous, SharedImageSet& current);

    ASCVisualiser& m_parent;
    AnatomicalStructure& m_structure;
    // Made in this order, destroyed in reverse.
    StoreVisualiser<std::unique_ptr<Mesh>, GlMesh> m_meshes;
    StoreVisualiser<std::unique_ptr<Mesh>, GlMeshOutline> m_meshOutlines;
    StoreVisualiser<std::unique_ptr<PointCloud>, GlPointCloud> m_pointClouds;
    StoreVisualiser<Eigen::Vector3d, GlPoint> m_keypoints;
    StoreVisualiser<Eigen::Vector4d, GlPlane> m_planes;
    StoreVisualiser<Eigen::Vector4d, GlArrow> m_planeArrows;
    StoreVisualiser<std::unique_ptr<Spline>, GlSpline> m_splines;
    StoreVisualiser<std::unique_ptr<Spline>, GlPolyLine> m_polyLines;
    StoreVisualiser<std::unique_ptr<Graph>, GlGraph> m_graphs;
};
}    // namespace Revududu
