#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "model/DeformationFrameConversion.h"
#include "model/DependentKeypoint.h"
#include "transforms/ScaledIso3.h"
#include "model/TransformHelpers.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Core>

#include <functional>
#include <limits>
#include <memory>

namespace Revududu
{
/// What sets the keyed stores apart, one specialisation per stored type T:
/// - Value, ValueArgument: the stored value and how signals hand it to slots;
/// - Local: the entry's copy of the value in the owning structure's frame;
/// - isValid: whether the store accepts a value;
/// - holdsObject: whether a value can be handed to a slot at all (an object store's entry may
///   hold no object, and a slot must never see a missing object);
/// - isObjectStore: the store owns objects and hands them out by reference;
/// - linksTransformation: entries follow their object's matrix to world (host data objects);
/// - copyable: a clone without a cloning function copies each value;
/// - toLocal / toWorld: the frame conversions between value and local copy.
template <class T>
struct KeyValueStoreTraits;

namespace detail
{
/// Stores of plain values (points, planes, structure deformations, dependent keypoints): the
/// local copy is a value of the same type, and every entry holds something to hand to a slot.
template <class V>
struct ValueStoreTraits
{
    using Value = V;
    using ValueArgument = const V&;
    using Local = V;
    using CloneFunction = std::function<V(const V&)>;

    static constexpr bool isObjectStore = false;
    static constexpr bool linksTransformation = false;

    static bool holdsObject(const V&) { return true; }
    static ValueArgument argument(const V& value) { return value; }
    static const V& cloneArgument(const V& value) { return value; }
    static V copy(const V& value) { return value; }
    static void toLocal(const V& value, const Eigen::Matrix4d* matrix, Local& local)
    {
        TransformHelpers::worldToLocal(value, matrix, local);
    }
    static void toWorld(const Local& local, const Eigen::Matrix4d* matrix, V& value)
    {
        TransformHelpers::localToWorld(local, matrix, value);
    }
};

template <class Vector>
struct VectorStoreTraits : ValueStoreTraits<Vector>
{
    static constexpr bool copyable = true;

    /// An entry that never had a value reads as NaN: no point, no plane.
    static Vector newValue() { return Vector::Constant(std::numeric_limits<double>::quiet_NaN()); }
    static Vector newLocal() { return newValue(); }
};

template <class Object>
struct ObjectStoreTraits
{
    using Value = std::unique_ptr<Object>;
    using CloneFunction = std::function<std::unique_ptr<Object>(const Object&)>;

    static constexpr bool isObjectStore = true;
    static constexpr bool copyable = true;

    static Value newValue() { return nullptr; }
    static bool isValid(const Value& value) { return value != nullptr; }
    static bool holdsObject(const Value& value) { return value != nullptr; }
    static const Object& cloneArgument(const Value& value) { return *value; }
    static Value copy(const Value& value) { return std::make_unique<Object>(*value); }
};

/// Host data objects (image sets, meshes, point clouds, graphs): the local copy is the object's
/// matrix to world relative to the structure, and the world side is the object's own matrix.
template <class Object>
struct DataObjectStoreTraits : ObjectStoreTraits<Object>
{
    using Value = std::unique_ptr<Object>;
    using ValueArgument = Object&;
    using Local = Eigen::Matrix4d;

    static constexpr bool linksTransformation = true;

    static Local newLocal() { return Eigen::Matrix4d::Identity(); }
    static ValueArgument argument(const Value& value) { return *value; }
    static void toLocal(const Value& value, const Eigen::Matrix4d* matrix, Local& local)
    {
        if (value)
            TransformHelpers::worldToLocal(*value, matrix, local);
    }
    static void toWorld(const Local& local, const Eigen::Matrix4d* matrix, Value& value)
    {
        if (value)
            value->setMatrixToWorld(matrix ? Eigen::Matrix4d(*matrix * local) : local);
    }
};
}    // namespace detail

/// Keypoints (mm, world): a point with a NaN component is refused.
template <>
struct KeyValueStoreTraits<Eigen::Vector3d> : detail::VectorStoreTraits<Eigen::Vector3d>
{
    static bool isValid(const Eigen::Vector3d& point)
    {
        // A NaN is the only value that differs from itself.
        return point.x() == point.x() && point.y() == point.y() && point.z() == point.z();
    }
};

/// Planes (a, b, c, d) holding the points x with a x + b y + c z + d = 0 (world): every value
/// is accepted.
template <>
struct KeyValueStoreTraits<Eigen::Vector4d> : detail::VectorStoreTraits<Eigen::Vector4d>
{
    static bool isValid(const Eigen::Vector4d&) { return true; }
};

/// Splines (world); the local copy is a spline of the same points in the structure's frame.
template <>
struct KeyValueStoreTraits<std::unique_ptr<Spline>> : detail::ObjectStoreTraits<Spline>
{
    using ValueArgument = const Spline&;
    using Local = Spline;

    static constexpr bool linksTransformation = false;

    static Local newLocal() { return Spline(); }
    static ValueArgument argument(const Value& value) { return *value; }
    static void toLocal(const Value& value, const Eigen::Matrix4d* matrix, Local& local)
    {
        if (value)
            TransformHelpers::worldToLocal(*value, matrix, local);
    }
    static void toWorld(const Local& local, const Eigen::Matrix4d* matrix, Value& value)
    {
        if (value)
            TransformHelpers::localToWorld(local, matrix, *value);
    }
};

template <>
struct KeyValueStoreTraits<std::unique_ptr<SharedImageSet>> : detail::DataObjectStoreTraits<SharedImageSet>
{
};

template <>
struct KeyValueStoreTraits<std::unique_ptr<Mesh>> : detail::DataObjectStoreTraits<Mesh>
{
};

template <>
struct KeyValueStoreTraits<std::unique_ptr<PointCloud>> : detail::DataObjectStoreTraits<PointCloud>
{
};

template <>
struct KeyValueStoreTraits<std::unique_ptr<Graph>> : detail::DataObjectStoreTraits<Graph>
{
};

/// Structure deformations (world): every value is accepted; a new entry holds the identity.
/// They cannot be copied, so a clone needs a cloning function.
template <>
struct KeyValueStoreTraits<AnatomicalStructureDeformation> : detail::ValueStoreTraits<AnatomicalStructureDeformation>
{
    static constexpr bool copyable = false;

    static Value newValue() { return AnatomicalStructureDeformation(ScaledIso3()); }
    static Local newLocal() { return newValue(); }
    static bool isValid(const Value&) { return true; }
};

/// Dependent keypoints: every value is accepted and copied as it is. Their frame conversion
/// changes nothing, so the local copy stays as constructed and the value stays as stored when
/// the structure moves: they follow the structure through evaluation instead.
template <>
struct KeyValueStoreTraits<DependentKeypoint> : detail::ValueStoreTraits<DependentKeypoint>
{
    static constexpr bool copyable = true;

    static Value newValue() { return DependentKeypoint(); }
    static Local newLocal() { return DependentKeypoint(); }
    static bool isValid(const Value&) { return true; }
};
}    // namespace Revududu
