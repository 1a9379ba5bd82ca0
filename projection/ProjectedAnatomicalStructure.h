#pragma once

#include "display/GlMeshOutline.h"
#include "display/KeyValueStoreVisualiser.h"
#include "display/KeyValueStoreVisualiserParent.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlObject.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlSpline.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class Graph;
class Mesh;
class PointCloud;
class SharedImageSet;
class Spline;

namespace GL
{
class Program;
}

/// Shows the stored meshes, splines, point clouds, graphs and keypoints of one structure (or
/// the collection's own objects) in one 2-D view, projected onto an X-ray image set: one
/// projective object per stored object (two per mesh: surface and outline), each kept by a store
/// visualiser that follows the structure's stores. Planes, images and deformations are not
/// shown.
///
/// Styling is the collection display's, with the pseudo-class "projective" where the ordinary
/// display gives "!projective": rules with ":projective" reach these objects only. The owner
/// restyles on selection and display-option changes (update()); entry changes restyle by
/// themselves.
///
/// The view receives all mesh objects first, then the outlines, splines, point clouds, graphs
/// and keypoints. The structure, the collection, the view and the image set must outlive the
/// projected structure; it takes its objects out of the view before it goes.
class ProjectedAnatomicalStructure : public KeyValueStoreVisualiserParent<AnatomicalStructure>,
                                     public SignalReceiver,
                                     public Utils::NotCopyable
{
public:
    /// The object a projective view holds for one stored object: it owns the display's own
    /// object of the stored value (the wrapped object, styled as in any view) and the host's
    /// projective object that draws it onto the X-ray frame (null when the host made none).
    /// The manager itself is hidden from its creation on; it draws its projective object,
    /// which draws the wrapped object while that one is visible.
    template <class GlT>
    class ProjectiveObjectManager : public GlObject
    {
    public:
        ProjectiveObjectManager() = default;
        ~ProjectiveObjectManager() override = default;

        /// Draws the projective object; nothing without one.
        void draw(const GlView& view) override
        {
            if (m_projection)
                m_projection->draw(view);
        }
        /// The projective object's bounds; empty without one.
        Geometry::AlignedBox bounds() const override
        {
            return m_projection ? m_projection->bounds() : Geometry::AlignedBox();
        }
        /// "RivizedPluginProjectiveObject", whatever the kind.
        std::string typeName() const override { return "RivizedPluginProjectiveObject"; }

        GlT* wrapped() const { return m_wrapped.get(); }
        GlObject* projection() const { return m_projection.get(); }

        /// Set once, by the create function: the projective object draws the wrapped one.
        void setObjects(std::unique_ptr<GlT> wrapped, std::unique_ptr<GlObject> projection)
        {
            m_wrapped = std::move(wrapped);
            m_projection = std::move(projection);
        }

    private:
        // The projective object refers to the wrapped one: it goes first.
        std::unique_ptr<GlT> m_wrapped;
        std::unique_ptr<GlObject> m_projection;
    };

    template <class T, class GlT>
    using StoreVisualiser = KeyValueStoreVisualiser<T, ProjectiveObjectManager<GlT>, AnatomicalStructure>;

    /// Makes, shows and styles the projective objects of every stored object, in the view.
    ProjectedAnatomicalStructure(AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                                 GlView* view, SharedImageSet& xrayImages);
    /// Takes the objects out of the view, then deletes them (keypoints first, meshes last).
    ~ProjectedAnatomicalStructure() override;

    /// The one view.
    std::set<GlView*>& views() override { return m_views; }
    AnatomicalStructure& as() override { return m_structure; }
    /// The collection's data components, where its display options live.
    DataComponentList& dataComponents() override;
    /// "focus" or "!focus", "selected" or "!selected", "any-selected" or "!any-selected",
    /// "is2d" or "!is2d", and "projective". The collection's own objects have index −1.
    std::set<std::string> pseudoClasses() override;
    /// Restyles every object with what this object says now.
    void updateAll() override;

    /// Restyles every object with the given pseudo-classes and the given collection's display
    /// options.
    void update(const std::set<std::string>& pseudoClasses, AnatomicalStructureCollection& collection);
    /// Takes every object out of every view; they stay, and are still restyled by update().
    void remove();

    /// The program of a key "vertex:geometry:fragment:defines" (the stages as resource paths,
    /// the geometry stage possibly empty), built once and shared; null when the key has not
    /// four parts (reported) or the program cannot be built (asked again next time). Needs the
    /// GL thread.
    std::shared_ptr<GL::Program> getOrCreateGlProgram(const std::string& key);

    const StoreVisualiser<std::unique_ptr<Mesh>, GlMesh>& meshes() const { return m_meshes; }
    const StoreVisualiser<std::unique_ptr<Mesh>, GlMeshOutline>& meshOutlines() const { return m_meshOutlines; }
    const StoreVisualiser<std::unique_ptr<Spline>, GlSpline>& splines() const { return m_splines; }
    const StoreVisualiser<std::unique_ptr<PointCloud>, GlPointCloud>& pointClouds() const { return m_pointClouds; }
    const StoreVisualiser<std::unique_ptr<Graph>, GlGraph>& graphs() const { return m_graphs; }
    const StoreVisualiser<Eigen::Vector3d, GlPoint>& keypoints() const { return m_keypoints; }

private:
    template <class Visit>
    void forEachStoreVisualiser(Visit&& visit);

    AnatomicalStructure& m_structure;
    AnatomicalStructureCollection& m_collection;
    std::set<GlView*> m_views;
    std::map<std::string, std::shared_ptr<GL::Program>> m_programs;
    // Made in this order, destroyed in reverse.
    StoreVisualiser<std::unique_ptr<Mesh>, GlMesh> m_meshes;
    StoreVisualiser<std::unique_ptr<Mesh>, GlMeshOutline> m_meshOutlines;
    StoreVisualiser<std::unique_ptr<Spline>, GlSpline> m_splines;
    StoreVisualiser<std::unique_ptr<PointCloud>, GlPointCloud> m_pointClouds;
    StoreVisualiser<std::unique_ptr<Graph>, GlGraph> m_graphs;
    StoreVisualiser<Eigen::Vector3d, GlPoint> m_keypoints;
};
}    // namespace Revududu
