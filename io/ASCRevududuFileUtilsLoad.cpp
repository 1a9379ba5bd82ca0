#include "io/ASCRevududuFileUtils.h"

#include "io/DeformationSubTree.h"
#include "io/DroppedParts.h"
#include "io/LegacyKeys.h"
#include "io/UnreadContent.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/UnknownBlock.h"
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
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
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

/// A key stored twice in a group keeps the later entry: the earlier one is lost (but for an
/// unset keypoint after a value, which replaces nothing). Two keys of which one maps to the
/// other (a legacy key beside its standard key) are not repeated: the later one overwrites the
/// value, as the format says.
void reportRepeatedKey(std::set<std::string>& seen, const std::string& storedKey, const Kind& kind,
                       const DroppedParts& dropped)
{
    if (!seen.insert(storedKey).second)
        dropped.report(entries(kind, {storedKey}), "a later entry of its group has the same key and replaced it");
}

/// The attributes the group holds for the entry, if any.
Properties storedAttributes(const Properties& group, std::size_t number)
{
    const Properties* attributes = group.subProperties(fmt::format("Attributes_{}", number));
    Properties copy = attributes ? *attributes : Properties();
    copy.setName("");
    return copy;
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
        const std::string storedKey = names[i];
        detail::replaceDeprecatedKey(names[i]);
        // An unset keypoint after a value under the same key (a legacy key beside its standard
        // key): the store refuses NaN with its own error and keeps the value, so nothing
        // earlier is replaced.
        bool keepsEarlierValue = false;
        if constexpr (!std::is_same_v<Value, Eigen::Vector4d>)
            keepsEarlierValue = values[i].hasNaN() && store.has(names[i]) && store[names[i]].valid();
        if (keepsEarlierValue)
            seen.insert(storedKey);
        else
            reportRepeatedKey(seen, storedKey, kind, dropped);
        if constexpr (std::is_same_v<Value, Eigen::Vector4d>)
        {
            auto& entry = store[names[i]];
            entry.replace(values[i]);
            restoreAttributes<Value>(entry, group, i);
        }
        else if (values[i].hasNaN() && !keepsEarlierValue)
            // An unset keypoint, as a modification can leave one and the writer stores it.
            store.putWithoutValue(names[i], values[i], storedAttributes(group, i));
        else
        {
            auto& entry = store[names[i]];
            entry = values[i];
            restoreAttributes<Value>(entry, group, i);
        }
    }
}

void loadSplines(KeyValueStore<std::unique_ptr<Spline>>& store, const Properties& group, const DroppedParts& dropped)
{
    std::vector<std::string> names;
    constexpr const char* failedText = "Failed to load Spline points";
    if (!group.param("Names", names))
    {
        const std::vector<std::string> parameters = group.paramNames();
        if (std::ranges::any_of(parameters, [](const std::string& name) { return name.starts_with('_'); }))
            dropped.reportAfterError(failedText, splineKind.many, unreadList(group, "Names"));
        else
            Log::error("", failedText);
        return;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        std::vector<Eigen::Vector3d> points;
        const std::string pointsName = fmt::format("_{}", names[i]);
        const Properties::Value* stored = group.paramValue(pointsName);
        if (stored && stored->shape == Properties::Value::Shape::Empty)
        {
            // An entry without a spline, stored as a list of no value.
            reportRepeatedKey(seen, names[i], splineKind, dropped);
            detail::replaceDeprecatedKey(names[i]);
            store.putWithoutValue(names[i], nullptr, storedAttributes(group, i));
            continue;
        }
        if (!group.param(pointsName, points))
        {
            dropped.reportAfterError(failedText, entries(splineKind, names, i), unreadList(group, pointsName.c_str()));
            return;
        }
        reportRepeatedKey(seen, names[i], splineKind, dropped);
        detail::replaceDeprecatedKey(names[i]);
        auto& entry = store[names[i]];
        entry = std::make_unique<Spline>(std::move(points));
        restoreAttributes<std::unique_ptr<Spline>>(entry, group, i);
    }
}

/// Takes the objects the group names out of the data list. An index that names a slot the
/// block holds empty gives an entry without an object, as the writer stores one. Reading stops
/// at the first index that names no object of the kind (past the end, negative, a slot
/// emptied by taking its object, another kind) and at the end of the shorter of "Names" and
/// "Indexes".
template <class Object>
void loadObjects(KeyValueStore<std::unique_ptr<Object>>& store, const Properties& group, OwningDataList& dataList,
                 const std::vector<bool>& emptySlots, const Kind& kind, const DroppedParts& dropped)
{
    std::vector<std::string> names;
    std::vector<int> indexes;
    const bool hasNames = group.param("Names", names);
    const bool hasIndexes = group.param("Indexes", indexes);
    const std::vector<std::string> storedNames = names;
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
        const bool inBlock = index >= 0 && std::size_t(index) < dataList.size();
        if (inBlock && std::size_t(index) < emptySlots.size() && emptySlots[std::size_t(index)])
        {
            reportRepeatedKey(seen, storedNames[i], kind, dropped);
            store.putWithoutValue(names[i], nullptr, storedAttributes(group, std::size_t(index)));
            continue;
        }
        auto* object = inBlock ? dynamic_cast<Object*>(dataList[std::size_t(index)]) : nullptr;
        // The block stays, kept by the collection: the entries are no damage, only not read.
        if (const auto* unknown = inBlock ? dynamic_cast<const UnknownBlock*>(dataList[std::size_t(index)]) : nullptr)
        {
            dropped.warn(entries(kind, names, i),
                         fmt::format("not read, as the index {} of \"{}\" names element {} (\"{}\") of the block, of "
                                     "block type {} that no plug-in reads",
                                     index, names[i], index, unknown->name(), unknown->blockType()),
                         "runs of entries: not read, as an index of each names an element of the block, of a "
                         "block type that no plug-in reads");
            return;
        }
        if (!object)
        {
            dropped.report(entries(kind, names, i),
                           fmt::format("the index {} of \"{}\" names no {} of the block", index, names[i], kind.one));
            return;
        }
        // The slot is emptied: the object now belongs to the store.
        static_cast<void>(dataList.take(std::size_t(index)).release());
        reportRepeatedKey(seen, storedNames[i], kind, dropped);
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

/// "Attributes_" + n, n in decimal without leading zeros: the number, else none.
std::optional<std::size_t> attributesNumber(const std::string& name)
{
    constexpr std::string_view prefix = "Attributes_";
    std::size_t number = 0;
    const char* first = name.data() + std::min(name.size(), prefix.size());
    const char* last = name.data() + name.size();
    if (!name.starts_with(prefix) || std::from_chars(first, last, number).ptr != last ||
        name != fmt::format("Attributes_{}", number))
        return std::nullopt;
    return number;
}

/// The texts of a list parameter as stored (a list, or a text split at blanks), as a set.
std::set<std::string, std::less<>> storedSet(const Properties& level, const char* name)
{
    std::vector<std::string> items;
    level.param(name, items);
    return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

using detail::KnownNames;
using detail::UnreadSchema;
using KnownGroup = std::optional<const UnreadSchema*>;

/// The entries' attribute groups "Attributes_" + number are read whole; other groups are not.
KnownGroup entryAttributes(const std::string& name, const std::function<bool(std::size_t)>& isEntry)
{
    const std::optional<std::size_t> number = attributesNumber(name);
    if (number && isEntry(*number))
        return nullptr;
    return std::nullopt;
}

/// What the reader of a structure sub-tree uses, level by level.
class StructureSchemas
{
public:
    StructureSchemas(const AnatomicalStructure& structure, bool isCollection)
    {
        Properties written;
        structure.configuration(&written);
        const Properties* own = written.subProperties("parameters");
        m_parameters = {[known = own ? *own : Properties()](const Properties&) {
            return KnownNames{[known](const std::string& name) { return known.hasParam(name); },
                              [known](const std::string& name) -> KnownGroup {
                                  if (known.subProperties(name))
                                      return nullptr;
                                  return std::nullopt;
                              }};
        }};
        m_root = {[this, isCollection](const Properties&) {
            return KnownNames{[isCollection](const std::string& name) { return knownAtRoot(name, isCollection); },
                              [this, isCollection](const std::string& name) { return groupAtRoot(name, isCollection); }};
        }};
    }
    StructureSchemas(const StructureSchemas&) = delete;
    StructureSchemas& operator=(const StructureSchemas&) = delete;

    const UnreadSchema& root() const { return m_root; }

private:
    static bool knownAtRoot(const std::string& name, bool isCollection)
    {
        // The collection block writes its counts and marker beside the collection's own
        // objects, and a structure's identifier beside its sub-tree.
        static constexpr std::string_view ofCollection[] = {"Version", "NAnatomicalStructures",
                                                            "ASCDisplayOptionsVersionForUpgrade"};
        if (name == "serializationID" || name == "Matrix")
            return true;
        return isCollection ? std::ranges::find(ofCollection, name) != std::end(ofCollection) : name == "Identifier";
    }

    KnownGroup groupAtRoot(const std::string& name, bool isCollection) const
    {
        if (name == "keypoints" || name == "planes")
            return &m_values;
        if (name == "splines")
            return &m_splines;
        if (name == "images" || name == "meshes" || name == "pointclouds" || name == "graphs")
            return &m_objects;
        if (name == "attributes")
            return &m_attributes;
        if (name == "parameters")
            return &m_parameters;
        if (name.starts_with("deformation_"))
            return &detail::deformationSchema();
        // The collection's structures, which the block reads.
        if (isCollection && name.starts_with("as_"))
            return nullptr;
        return std::nullopt;
    }

    /// "Names" and "Values", and an attribute group per position.
    UnreadSchema m_values{[](const Properties& level) {
        std::vector<std::string> names;
        level.param("Names", names);
        const std::size_t count = names.size();
        return KnownNames{[](const std::string& name) { return name == "Names" || name == "Values"; },
                          [count](const std::string& name) {
                              return entryAttributes(name, [count](std::size_t n) { return n < count; });
                          }};
    }};
    /// "Names" and "_" + name, and an attribute group per position.
    UnreadSchema m_splines{[](const Properties& level) {
        std::vector<std::string> names;
        level.param("Names", names);
        std::set<std::string, std::less<>> points;
        for (const std::string& name : names)
            points.insert("_" + name);
        return KnownNames{[points](const std::string& name) { return name == "Names" || points.contains(name); },
                          [count = names.size()](const std::string& name) {
                              return entryAttributes(name, [count](std::size_t n) { return n < count; });
                          }};
    }};
    /// "Names" and "Indexes", and an attribute group per data-list index.
    UnreadSchema m_objects{[](const Properties& level) {
        return KnownNames{[](const std::string& name) { return name == "Names" || name == "Indexes"; },
                          [indexes = storedSet(level, "Indexes")](const std::string& name) {
                              return entryAttributes(
                                  name, [&indexes](std::size_t n) { return indexes.contains(std::to_string(n)); });
                          }};
    }};
    /// Read whole into the attribute set, but for the group's own attributes.
    UnreadSchema m_attributes{[](const Properties&) {
        return KnownNames{[](const std::string&) { return true; }, [](const std::string&) { return KnownGroup(nullptr); }};
    }};
    /// What the structure's configuration writes.
    UnreadSchema m_parameters;
    UnreadSchema m_root;
};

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
    return detail::loadStructureOfBlock(dataList, detail::emptySlotsOf(dataList), structure, properties, name,
                                 requireKeypoints);
}

std::vector<bool> detail::emptySlotsOf(const OwningDataList& dataList)
{
    std::vector<bool> empty(dataList.size());
    for (std::size_t i = 0; i < empty.size(); ++i)
        empty[i] = dataList[i] == nullptr;
    return empty;
}

bool detail::loadStructureOfBlock(OwningDataList& dataList, const std::vector<bool>& emptySlots, AnatomicalStructure* structure,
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
        loadObjects(structure->images(), *images, dataList, emptySlots, imageKind, dropped);
    if (meshes)
    {
        loadObjects(structure->meshes(), *meshes, dataList, emptySlots, meshKind, dropped);
        restoreMeshes(structure->meshes());
    }
    if (pointClouds)
        loadObjects(structure->pointClouds(), *pointClouds, dataList, emptySlots, pointCloudKind, dropped);
    if (graphs)
        loadObjects(structure->graphs(), *graphs, dataList, emptySlots, graphKind, dropped);
    loadMatrix(*structure, *properties, dropped);
    loadDeformations(*structure, *properties, dataList, dropped);
    const StructureSchemas schemas(*structure, isCollection);
    std::vector<std::string> kept;
    structure->unreadContent() = detail::collectUnread(*properties, schemas.root(), kept);
    dropped.reportKept(kept);
    return true;
}
}    // namespace Revududu::ASCRevududuFileUtils
