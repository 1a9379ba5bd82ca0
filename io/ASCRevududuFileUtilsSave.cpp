#include "io/ASCRevududuFileUtils.h"

#include "display/ASCDisplayOptions.h"
#include "io/ArchiveKeptContent.h"
#include "io/DeformationSubTree.h"
#include "io/UnreadContent.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"

#include <Eigen/LU>
#include <fmt/format.h>

#include <sstream>
#include <string>
#include <vector>

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
using RivizedPlugin::ContentType;

// Every entry is written, also one without a value that the store accepts (a key looked up
// but never given one, a keypoint a modification left unset, an entry whose object a
// modification removed): an unset keypoint as its NaN components, a spline entry without a
// spline as a point list of no value, an object entry without an object as an index naming an
// empty slot. The reader reads them back as such entries.

template <class Value>
void saveValues(const KeyValueStore<Value>& store, Properties& group)
{
    std::vector<std::string> names;
    std::vector<Value> values;
    int position = 0;
    for (const auto& [key, entry] : store)
    {
        names.push_back(key);
        values.push_back(entry.value());
        group.addSubProperties(fmt::format("Attributes_{}", position++), entry.attributesAsStored());
    }
    group.setParam("Names", names);
    group.setParam("Values", values);
}

void saveSplines(const KeyValueStore<std::unique_ptr<Spline>>& store, Properties& group)
{
    std::vector<std::string> names;
    int position = 0;
    for (const auto& [key, entry] : store)
    {
        names.push_back(key);
        const std::string pointsName = fmt::format("_{}", key);
        if (entry.value())
            group.setParam(pointsName, entry.value()->getPoints());
        else
            group.setParamValue(pointsName, Properties::Value());
        group.addSubProperties(fmt::format("Attributes_{}", position++), entry.attributesAsStored());
    }
    group.setParam("Names", names);
}

/// Gives a mesh's attribute copy the colour its display style gives it, unless it has its own.
void addStyleColor(Properties& copy, const AnatomicalStructure& structure, const std::string& key,
                   const ASCDisplayOptions& options)
{
    const Properties style = options.combinedStyles(structure, ContentType::Meshes, key, std::nullopt);
    Eigen::Vector4d color;
    if (!style.param("color", color) || copy.hasParam("color"))
        return;
    copy.setParam("color", color);
    copy.setParam("color_is_from_deprecation_layer", true);
}

template <class Object>
void saveObjects(const KeyValueStore<std::unique_ptr<Object>>& store, Properties& group, DataList& dataList,
                 const AnatomicalStructure& structure, const ASCDisplayOptions* meshColors)
{
    std::vector<std::string> names;
    std::vector<int> indexes;
    for (const auto& [key, entry] : store)
    {
        names.push_back(key);
        dataList.add(entry.value().get());
        const int index = int(dataList.size()) - 1;
        indexes.push_back(index);
        Properties copy = entry.attributesAsStored();
        // An entry without a mesh has nothing to draw in a colour.
        if (meshColors && entry.value())
            addStyleColor(copy, structure, key, *meshColors);
        group.addSubProperties(fmt::format("Attributes_{}", index), copy);
    }
    group.setParam("Names", names);
    group.setParam("Indexes", indexes);
}

void saveMatrix(const AnatomicalStructure& structure, Properties& properties)
{
    const Eigen::Matrix4d& matrix = structure.matrixToWorld();
    const double determinant = matrix.topLeftCorner<3, 3>().determinant();
    if (determinant < 0)
        Log::logLazily(Log::Error, "", [&] {
            std::ostringstream text;
            text << "Saving matrix with determinant " << determinant << " for structure " << structure.identifier()
                 << " which is less than 0. This may cause problems";
            return text.str();
        });
    properties.setParam("Matrix", matrix);
}
}    // namespace

void saveAnatomicalStructure(DataList& dataList, const AnatomicalStructure& structure, Properties* properties,
                             const AnatomicalStructureCollection& collection, OwningDataList& keepAlive)
{
    Properties* keypoints = properties->addSubProperties("keypoints");
    Properties* planes = properties->addSubProperties("planes");
    Properties* splines = properties->addSubProperties("splines");
    Properties* images = properties->addSubProperties("images");
    Properties* meshes = properties->addSubProperties("meshes");
    Properties* pointClouds = properties->addSubProperties("pointclouds");
    Properties* graphs = properties->addSubProperties("graphs");
    properties->setParam("serializationID", structure.serializationID());
    structure.configuration(properties);

    saveValues(structure.keypoints(), *keypoints);
    saveValues(structure.planes(), *planes);
    saveSplines(structure.splines(), *splines);
    const ASCDisplayOptions* options = collection.components().get<ASCDisplayOptions>();
    saveObjects(structure.images(), *images, dataList, structure, nullptr);
    saveObjects(structure.meshes(), *meshes, dataList, structure, options);
    saveObjects(structure.pointClouds(), *pointClouds, dataList, structure, nullptr);
    saveObjects(structure.graphs(), *graphs, dataList, structure, nullptr);
    saveMatrix(structure, *properties);

    for (const auto& [key, entry] : structure.deformations())
        if (entry.valid())
            detail::writeDeformation(entry.value(), entry.attributes(), *properties->subProperties("deformation_" + key, true),
                                 dataList, keepAlive);
    // The groups kept beside a collection's own objects go back once the block has added its
    // structures' groups, among which they may stand.
    const bool isCollection = dynamic_cast<const AnatomicalStructureCollection*>(&structure) != nullptr;
    const std::optional<Properties> kept = ArchiveKeptContent::forContainerFile(structure);
    detail::restoreUnread(kept ? *kept : structure.unreadContent(), *properties, !isCollection);
}
}    // namespace Revududu::ASCRevududuFileUtils
