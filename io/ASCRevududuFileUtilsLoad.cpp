#include "io/ASCRevududuFileUtils.h"

#include "io/DeformationSubTree.h"
#include "io/DroppedParts.h"
#include "io/LegacyKeys.h"
#include "model/AnatomicalStructureCollection.h"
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
using detail::DroppedParts;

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

/// How an entry of a store is named in a report: the kind of one and of several.
struct Kind
{
    const char* one;
    const char* many;
};
constexpr Kind keypointKind{"keypoint", "keypoints"};
constexpr Kind planeKind{"plane", "planes"};
constexpr Kind splineKind{"spline", "splines"};
constexpr Kind imageKind{"image", "images"};
constexpr Kind meshKind{"mesh", "meshes"};
constexpr Kind pointCloudKind{"point cloud", "point clouds"};
constexpr Kind graphKind{"graph", "graphs"};

std::string entries(const Kind& kind, std::vector<std::string> keys, std::size_t from = 0)
{
    keys.erase(keys.begin(), keys.begin() + std::ptrdiff_t(std::min(from, keys.size())));
    return DroppedParts::entries(kind.one, kind.many, keys);
}

/// Why a list that a group should hold was not read: absent, or not of its type.
std::string unreadList(const Properties& group, const char* name)
{
    return fmt::format("\"{}\" {}", name, group.paramValue(name) ? "cannot be read" : "is missing");
}

/// A key that two entries of a group share keeps the later entry: the earlier one is lost.
void reportRepeatedKey(std::set<std::string>& seen, const std::string& key, const Kind& kind, const DroppedParts& dropped)
{
    if (!seen.insert(key).second)
        dropped.report(entries(kind, {key}), "a later entry of its group has the same key and replaced it");
}

template <class Value>
void loadValues(KeyValueStore<Value>& store, const Properties& group, const Kind& kind, const DroppedParts& dropped)
{
    std::vector<std::string> names;
    std::vector<Value> values;
    const bool hasNames = group.param("Names", names);
    const bool hasValues = group.param("Values", values);
    if (!hasNames || !hasValues || names.empty() || names.size() != values.size())
    {
        // Lists that are both empty, or both absent, hold nothing to lose.
        const bool valuesHeld = group.paramValue("Values") && !(hasValues && values.empty());
        if (!names.empty())
            dropped.report(entries(kind, names),
                           hasValues ? fmt::format("\"Values\" holds {} for {} names", values.size(), names.size())
                                     : unreadList(group, "Values"));
        else if (valuesHeld)
            dropped.report(kind.many, hasNames ? "\"Names\" is empty" : unreadList(group, "Names"));
        return;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        detail::replaceDeprecatedKey(names[i]);
        reportRepeatedKey(seen, names[i], kind, dropped);
        auto& entry = store[names[i]];
        bool accepted = true;
        if constexpr (std::is_same_v<Value, Eigen::Vector4d>)
            entry.replace(values[i]);
        else
            accepted = (entry = values[i]);
        if (!accepted)
            dropped.report(entries(kind, {names[i]}), "the store refuses its value");
        restoreAttributes<Value>(entry, group, i);
    }
}

void loadSplines(KeyValueStore<std::unique_ptr<Spline>>& store, const Properties& group, const DroppedParts& dropped)
{
    std::vector<std::string> names;
    if (!group.param("Names", names))
    {
        Log::error("", "Failed to load Spline points");
        const std::vector<std::string> parameters = group.paramNames();
        if (std::ranges::any_of(parameters, [](const std::string& name) { return name.starts_with('_'); }))
            dropped.report(splineKind.many, unreadList(group, "Names"));
        return;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        std::vector<Eigen::Vector3d> points;
        const std::string pointsName = fmt::format("_{}", names[i]);
        if (!group.param(pointsName, points))
        {
            Log::error("", "Failed to load Spline points");
            dropped.report(entries(splineKind, names, i), unreadList(group, pointsName.c_str()));
            return;
        }
        detail::replaceDeprecatedKey(names[i]);
        reportRepeatedKey(seen, names[i], splineKind, dropped);
        auto& entry = store[names[i]];
        entry = std::make_unique<Spline>(std::move(points));
        restoreAttributes<std::unique_ptr<Spline>>(entry, group, i);
    }
}

/// Takes the objects the group names out of the data list. Reading stops at the first index
/// that names no object of the kind (past the end, negative, an emptied slot, another kind)
/// and at the end of the shorter of "Names" and "Indexes".
template <class Object>
void loadObjects(KeyValueStore<std::unique_ptr<Object>>& store, const Properties& group, OwningDataList& dataList,
                 const Kind& kind, const DroppedParts& dropped)
{
    std::vector<std::string> names;
    std::vector<int> indexes;
    const bool hasNames = group.param("Names", names);
    const bool hasIndexes = group.param("Indexes", indexes);
    for (std::string& name : names)
        detail::replaceDeprecatedKey(name);
    if (!hasNames || !hasIndexes || names.empty())
    {
        // The objects of indexes without names stay in the list, where the block reports them.
        if (!names.empty())
            dropped.report(entries(kind, names), unreadList(group, "Indexes"));
        return;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (i >= indexes.size())
        {
            dropped.report(entries(kind, names, i), "\"Indexes\" ends before them");
            return;
        }
        const int index = indexes[i];
        auto* object = index < 0 ? nullptr : dynamic_cast<Object*>(dataList[std::size_t(index)]);
        if (!object)
        {
            dropped.report(entries(kind, names, i),
                           fmt::format("the index {} of \"{}\" names no {} of the block", index, names[i], kind.one));
            return;
        }
        // The slot is emptied: the object now belongs to the store.
        static_cast<void>(dataList.take(std::size_t(index)).release());
        reportRepeatedKey(seen, names[i], kind, dropped);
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

void loadMatrix(AnatomicalStructure& structure, const Properties& properties, const DroppedParts& dropped)
{
    Eigen::Matrix4d matrix;
    if (!properties.param("Matrix", matrix))
    {
        if (properties.paramValue("Matrix"))
            dropped.report("matrix to world", unreadList(properties, "Matrix"));
        return;
    }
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

/// A group that nothing is read from holds a part the load leaves out, unless it holds nothing
/// but empty lists (a store's group without entries).
void reportUnknownGroups(const Properties& properties, bool ownObjects, const DroppedParts& dropped)
{
    static constexpr std::string_view known[] = {"keypoints", "pointclouds", "planes",     "splines",   "images",
                                                 "meshes",    "graphs",      "attributes", "parameters"};
    for (const Properties* group : properties.subPropertiesList())
    {
        const std::string& name = group->name();
        // The "as_" groups beside a collection's own objects are its structures, which the block reads.
        if (detail::holdsNothing(*group) || std::ranges::find(known, name) != std::end(known) ||
            name.starts_with("deformation_") || (ownObjects && name.starts_with("as_")))
            continue;
        dropped.report(fmt::format("group \"{}\"", name), "nothing of a structure is read from a group of that name");
    }
}

void loadDeformations(AnatomicalStructure& structure, const Properties& properties, const OwningDataList& dataList,
                      const DroppedParts& dropped)
{
    for (const auto& [key, group] : detail::groupsWithPrefix(properties, "deformation_"))
    {
        detail::LoadedDeformation loaded = detail::readDeformation(*group, dataList);
        for (const auto& [part, why] : loaded.unread)
            dropped.report(fmt::format("deformation \"{}\", {}", key, part), why);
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
    const bool isCollection = dynamic_cast<const AnatomicalStructureCollection*>(structure) != nullptr;
    const DroppedParts dropped(isCollection ? std::string() : DroppedParts::structureName(name, structure->identifier()));
    if (keypoints)
        loadValues(structure->keypoints(), *keypoints, keypointKind, dropped);
    else if (requireKeypoints)
    {
        Log::error("", fmt::format("Failed loading anatomical structure {}, no keypoints provided", name));
        return false;
    }
    if (planes)
        loadValues(structure->planes(), *planes, planeKind, dropped);
    if (splines)
        loadSplines(structure->splines(), *splines, dropped);
    if (images)
        loadObjects(structure->images(), *images, dataList, imageKind, dropped);
    if (meshes)
    {
        loadObjects(structure->meshes(), *meshes, dataList, meshKind, dropped);
        restoreMeshes(structure->meshes());
    }
    if (pointClouds)
        loadObjects(structure->pointClouds(), *pointClouds, dataList, pointCloudKind, dropped);
    if (graphs)
        loadObjects(structure->graphs(), *graphs, dataList, graphKind, dropped);
    loadMatrix(*structure, *properties, dropped);
    loadDeformations(*structure, *properties, dataList, dropped);
    reportUnknownGroups(*properties, isCollection, dropped);
    return true;
}
}    // namespace Revududu::ASCRevududuFileUtils
