#include "io/ASCRevududuFileUtils.h"

#include "io/DeformationSubTree.h"
#include "io/LegacyKeys.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/OwningDataList.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/LU>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
/// Replaces the entry's attributes by a copy of the group's "Attributes_" + number, if any. An
/// entry whose value the store refused has no attributes to hold.
template <class T>
void restoreAttributes(typename KeyValueStore<T>::Entry& entry, const Properties& group, std::size_t number)
{
    const Properties* attributes = group.subProperties(fmt::format("Attributes_{}", number));
    if (!attributes || !entry.valid())
        return;
    entry.modify([attributes](Properties& set) {
        set = *attributes;
        set.setName("");
    });
}

template <class Value>
void loadValues(KeyValueStore<Value>& store, const Properties& group)
{
    std::vector<std::string> names;
    std::vector<Value> values;
    if (!group.param("Names", names) || !group.param("Values", values) || names.empty() ||
        names.size() != values.size())
        return;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        detail::replaceDeprecatedKey(names[i]);
        auto& entry = store[names[i]];
        if constexpr (std::is_same_v<Value, Eigen::Vector4d>)
            entry.replace(values[i]);
        else
            entry = values[i];
        restoreAttributes<Value>(entry, group, i);
    }
}

void loadSplines(KeyValueStore<std::unique_ptr<Spline>>& store, const Properties& group)
{
    std::vector<std::string> names;
    if (!group.param("Names", names))
    {
        Log::error("", "Failed to load Spline points");
        return;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        std::vector<Eigen::Vector3d> points;
        if (!group.param(fmt::format("_{}", names[i]), points))
        {
            Log::error("", "Failed to load Spline points");
            return;
        }
        detail::replaceDeprecatedKey(names[i]);
        auto& entry = store[names[i]];
        entry = std::make_unique<Spline>(std::move(points));
        restoreAttributes<std::unique_ptr<Spline>>(entry, group, i);
    }
}

/// Takes the objects the group names out of the data list. Reading stops at the first index
/// that names no object of the kind (past the end, negative, an emptied slot, another kind)
/// and at the end of the shorter of "Names" and "Indexes".
template <class Object>
void loadObjects(KeyValueStore<std::unique_ptr<Object>>& store, const Properties& group, OwningDataList& dataList)
{
    std::vector<std::string> names;
    std::vector<int> indexes;
    if (!group.param("Names", names) || !group.param("Indexes", indexes) || names.empty())
        return;
    for (std::size_t i = 0; i < names.size() && i < indexes.size(); ++i)
    {
        detail::replaceDeprecatedKey(names[i]);
        const int index = indexes[i];
        auto* object = index < 0 ? nullptr : dynamic_cast<Object*>(dataList[std::size_t(index)]);
        if (!object)
            return;
        // The slot is emptied: the object now belongs to the store.
        static_cast<void>(dataList.take(std::size_t(index)).release());
        auto& entry = store[names[i]];
        entry = std::unique_ptr<Object>(object);
        restoreAttributes<std::unique_ptr<Object>>(entry, group, std::size_t(index));
    }
}

/// Drops the colour that the writer took from the display style, marked by its flag.
void attributesCompatibilityRemoveMeshColor(Properties& attributes)
{
    if (!attributes.hasParam("color") || !attributes.hasParam("color_is_from_deprecation_layer"))
        return;
    attributes.removeParam("color");
    attributes.removeParam("color_is_from_deprecation_layer");
}

std::uint32_t labelFromRed(float red)
{
    const double value = std::round(double(red) * 255.0);
    if (!(value > 0.0))
        return 0;
    if (value >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(value);
}

void halfedgeColorsToFaceLabels(Mesh& mesh)
{
    if (!mesh.hasHalfedgeColors())
        return;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        mesh.setFaceLabel(f, labelFromRed(mesh.halfedgeColor(int(mesh.faceVertices(f)[0]), f).x()), true);
    mesh.signalDataChanged.emitSignal();
}

void restoreMeshes(KeyValueStore<std::unique_ptr<Mesh>>& store)
{
    for (auto& [key, entry] : store)
    {
        if (!entry.valid())
            continue;
        entry.modify([](Properties& attributes) { attributesCompatibilityRemoveMeshColor(attributes); });
        halfedgeColorsToFaceLabels(*entry.value());
    }
}

void loadMatrix(AnatomicalStructure& structure, const Properties& properties)
{
    Eigen::Matrix4d matrix;
    if (!properties.param("Matrix", matrix))
        return;
    structure.setMatrixToWorld(matrix, false);
    const double determinant = matrix.topLeftCorner<3, 3>().determinant();
    if (determinant < 0)
        Log::logLazily(Log::Error, "", [&] {
            std::ostringstream text;
            text << "Loading matrix with determinant < 0 (the value is: " << determinant
                 << "), this may cause problems, identifier is " << structure.identifier();
            return text.str();
        });
}

void loadDeformations(AnatomicalStructure& structure, const Properties& properties, const OwningDataList& dataList)
{
    for (const auto& [key, group] : detail::groupsWithPrefix(properties, "deformation_"))
    {
        detail::LoadedDeformation loaded = detail::readDeformation(*group, dataList);
        auto& entry = structure.deformations()[key];
        entry = std::move(loaded.deformation);
        if (loaded.attributes)
            entry.modify([&loaded](Properties& attributes) { attributes = std::move(*loaded.attributes); });
    }
}
}    // namespace

bool loadSingleAnatomicalStructure(OwningDataList& dataList, AnatomicalStructure* structure,
                                   const Properties* properties, const std::string& name, bool requireKeypoints)
{
    if (!properties)
    {
        Log::error("", fmt::format("Failed loading anatomical structure {}", name));
        return false;
    }
    if (!structure)
    {
        Log::error("", fmt::format("Failed loading anatomical structure {}, received nullptr as input", name));
        return false;
    }
    std::string serializationID;
    properties->param("serializationID", serializationID);
    if (!serializationID.empty() && serializationID != structure->serializationID())
        Log::warning("", fmt::format("Type of structure does not match expected type! expected:{} found:{}",
                                      structure->serializationID(), serializationID));

    const Properties* keypoints = properties->subProperties("keypoints");
    const Properties* planes = properties->subProperties("planes");
    const Properties* splines = properties->subProperties("splines");
    const Properties* images = properties->subProperties("images");
    const Properties* meshes = properties->subProperties("meshes");
    const Properties* pointClouds = properties->subProperties("pointclouds");
    const Properties* graphs = properties->subProperties("graphs");

    structure->configure(properties);
    if (keypoints)
        loadValues(structure->keypoints(), *keypoints);
    else if (requireKeypoints)
    {
        Log::error("", fmt::format("Failed loading anatomical structure {}, no keypoints provided", name));
        return false;
    }
    if (planes)
        loadValues(structure->planes(), *planes);
    if (splines)
        loadSplines(structure->splines(), *splines);
    if (images)
        loadObjects(structure->images(), *images, dataList);
    if (meshes)
    {
        loadObjects(structure->meshes(), *meshes, dataList);
        restoreMeshes(structure->meshes());
    }
    if (pointClouds)
        loadObjects(structure->pointClouds(), *pointClouds, dataList);
    if (graphs)
        loadObjects(structure->graphs(), *graphs, dataList);
    loadMatrix(*structure, *properties);
    loadDeformations(*structure, *properties, dataList);
    return true;
}
}    // namespace Revududu::ASCRevududuFileUtils
