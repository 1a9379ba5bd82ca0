#pragma once

#include "model/AnatomicalStructure.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlSpline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Core>

#include <memory>
#include <optional>

namespace Revududu::internal
{
/// What the context menu of each kind of store table exchanges, and how: meshes, point clouds,
/// keypoints and splines go to and come from the host's annotations (a GL object of `GlType`
/// on the stored value), images and graphs to and from the host's data (`DataType`), planes
/// nowhere.
template <class T>
struct StoreTableMenuKind;

/// The kinds of store table whose objects are data elements the annotations can show as they
/// are, and whose copies the data model takes with "Clone to Annotations".
template <class Object, class GlObjectType>
struct SharedObjectMenuKind
{
    static constexpr bool exchangesAnnotations = true;
    static constexpr bool exchangesData = false;
    static constexpr bool showsInAnnotations = true;
    using GlType = GlObjectType;

    /// A GL object drawing the object itself (not owned by it).
    static std::unique_ptr<GlType> glObjectOn(Object& object)
    {
        if constexpr (std::is_same_v<GlType, GlPointCloud>)
            return std::make_unique<GlPointCloud>(&object, false);
        else
            return std::make_unique<GlType>(&object);
    }
    static Object* shown(const GlType& gl)
    {
        if constexpr (std::is_same_v<GlType, GlPointCloud>)
            return gl.pointCloud();
        else
            return gl.mesh();
    }
    /// The value made from a candidate annotation: a copy of what it draws.
    static std::optional<std::unique_ptr<Object>> valueFrom(const GlType& gl)
    {
        if (!shown(gl))
            return std::nullopt;
        return std::make_unique<Object>(*shown(gl));
    }
};

template <>
struct StoreTableMenuKind<std::unique_ptr<Mesh>> : SharedObjectMenuKind<Mesh, GlMesh>
{
};

template <>
struct StoreTableMenuKind<std::unique_ptr<PointCloud>> : SharedObjectMenuKind<PointCloud, GlPointCloud>
{
};

template <>
struct StoreTableMenuKind<Eigen::Vector3d>
{
    static constexpr bool exchangesAnnotations = true;
    static constexpr bool exchangesData = false;
    static constexpr bool showsInAnnotations = false;
    using GlType = GlPoint;

    static std::unique_ptr<GlPoint> glObjectOn(const Eigen::Vector3d& point)
    {
        auto gl = std::make_unique<GlPoint>();
        gl->setPoint(point);
        return gl;
    }
    /// The first point of the annotation; none when it has no point.
    static std::optional<Eigen::Vector3d> valueFrom(const GlPointBasedAnnotation& gl)
    {
        if (gl.points().empty())
            return std::nullopt;
        return gl.points().front();
    }
};

template <>
struct StoreTableMenuKind<std::unique_ptr<Spline>>
{
    static constexpr bool exchangesAnnotations = true;
    static constexpr bool exchangesData = false;
    static constexpr bool showsInAnnotations = false;
    using GlType = GlSpline;

    /// A GL spline on its own copy of the spline, drawn through the spline's points.
    static std::unique_ptr<GlSpline> glObjectOn(const Spline& spline)
    {
        auto gl = std::make_unique<GlSpline>(new Spline(spline), true);
        gl->setPoints(spline.getPoints());
        return gl;
    }
    static std::optional<std::unique_ptr<Spline>> valueFrom(const GlSpline& gl)
    {
        if (!gl.spline())
            return std::nullopt;
        return std::make_unique<Spline>(*gl.spline());
    }
};

template <>
struct StoreTableMenuKind<std::unique_ptr<SharedImageSet>>
{
    static constexpr bool exchangesAnnotations = false;
    static constexpr bool exchangesData = true;
    using DataType = SharedImageSet;

    /// What "Go To" centres on: the centre of the images' bounds.
    static std::unique_ptr<GlObject> goToObject(const SharedImageSet& images)
    {
        auto gl = std::make_unique<GlPoint>();
        gl->setPoint(images.bounds().center());
        return gl;
    }
    static std::unique_ptr<SharedImageSet> copy(const SharedImageSet& images)
    {
        return images.clone(SharedImageSet::CloneAll);
    }
};

template <>
struct StoreTableMenuKind<std::unique_ptr<Graph>>
{
    static constexpr bool exchangesAnnotations = false;
    static constexpr bool exchangesData = true;
    using DataType = Graph;

    static std::unique_ptr<GlObject> goToObject(const Graph& graph) { return std::make_unique<GlGraph>(&graph); }
    static std::unique_ptr<Graph> copy(const Graph& graph) { return std::make_unique<Graph>(graph); }
};

template <>
struct StoreTableMenuKind<Eigen::Vector4d>
{
    static constexpr bool exchangesAnnotations = false;
    static constexpr bool exchangesData = false;
};
}    // namespace Revududu::internal
