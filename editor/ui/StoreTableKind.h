#pragma once

#include "model/AnatomicalStructure.h"

#include <Eigen/Core>

#include <memory>

namespace Revududu::internal
{
/// Where each kind of store table finds its store in a structure (a collection is a structure
/// too, with the same seven stores), and the text its Value column shows.
template <class T>
struct StoreTableKind;

template <>
struct StoreTableKind<std::unique_ptr<Mesh>>
{
    static KeyValueStore<std::unique_ptr<Mesh>>& store(AnatomicalStructure& structure) { return structure.meshes(); }
};

template <>
struct StoreTableKind<std::unique_ptr<PointCloud>>
{
    static KeyValueStore<std::unique_ptr<PointCloud>>& store(AnatomicalStructure& structure)
    {
        return structure.pointClouds();
    }
};

template <>
struct StoreTableKind<Eigen::Vector3d>
{
    static KeyValueStore<Eigen::Vector3d>& store(AnatomicalStructure& structure) { return structure.keypoints(); }
};

template <>
struct StoreTableKind<std::unique_ptr<Spline>>
{
    static KeyValueStore<std::unique_ptr<Spline>>& store(AnatomicalStructure& structure) { return structure.splines(); }
};

template <>
struct StoreTableKind<std::unique_ptr<SharedImageSet>>
{
    static KeyValueStore<std::unique_ptr<SharedImageSet>>& store(AnatomicalStructure& structure)
    {
        return structure.images();
    }
};

template <>
struct StoreTableKind<Eigen::Vector4d>
{
    static KeyValueStore<Eigen::Vector4d>& store(AnatomicalStructure& structure) { return structure.planes(); }
};

template <>
struct StoreTableKind<std::unique_ptr<Graph>>
{
    static KeyValueStore<std::unique_ptr<Graph>>& store(AnatomicalStructure& structure) { return structure.graphs(); }
};
}    // namespace Revududu::internal
