#include "io/GenericASCRevududuFilePlugin.h"

#include "display/ASCDisplayOptions.h"
#include "io/ASCRevududuFileUtils.h"
#include "io/NestedRevududuFile.h"
#include "model/AnatomicalStructureFactory.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"
#include "platform/data/UnrestoredDataComponents.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* genericPluginLogCategory = "AnatomicalPlugin.AnatomicalStructureFactory";
constexpr const char* upgradeMarker = "ASCDisplayOptionsVersionForUpgrade";

void warnAboutVersion(int stored)
{
    const int own = GenericASCRevududuFilePlugin::version;
    if (stored > own)
        Log::logLazily(Log::Warning, genericPluginLogCategory, [&] {
            return fmt::format("GenericASC has version: {} which is newer than your software supports: {}. "
                               "Attemption to load anyway",
                               stored, own);
        });
    else if (stored < own)
        Log::logLazily(Log::Warning, genericPluginLogCategory, [&] {
            return fmt::format("GenericASC has version: {} which is older than what your software supports: {}. "
                               "Attemption to load anyway",
                               stored, own);
        });
}

/// Reads structure i into the collection, or skips it with a message.
void loadStructure(GenericASC& collection, OwningDataList& dataList, const Properties& root, std::uint64_t i)
{
    const Properties* group = root.subProperties(fmt::format("as_{}", i));
    std::string serializationID;
    if (group)
        group->param("serializationID", serializationID);
    std::unique_ptr<AnatomicalStructure> structure =
        serializationID.empty() ? std::make_unique<GenericAnatomicalStructure>()
                                : RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
    if (!structure)
    {
        Log::logLazily(Log::Warning, genericPluginLogCategory, [&] { return fmt::format("Failed to construct anatomical structure #{}, attempting to skip", i); });
        return;
    }
    if (!ASCRevududuFileUtils::loadSingleAnatomicalStructure(dataList, structure.get(), group, std::to_string(i), true))
        return;
    std::string identifier;
    group->param("Identifier", identifier);
    collection.addAnatomicalStructure(identifier, std::move(structure));
}
}    // namespace

GenericASCRevududuFilePlugin::GenericASCRevududuFilePlugin()
    : RevududuFilePlugin({acceptedBlockType, blockType})
{
}

Data* GenericASCRevududuFilePlugin::loadInstance(std::uint32_t type, std::uint32_t)
{
    if (type != acceptedBlockType && type != blockType)
        return nullptr;
    return new GenericASC(false);
}

std::uint32_t GenericASCRevududuFilePlugin::saveType(const Data* data)
{
    return dynamic_cast<const GenericASC*>(data) ? blockType : 0;
}

bool GenericASCRevududuFilePlugin::save(const Data* data, std::ostream& out, Progress*)
{
    const auto* collection = dynamic_cast<const GenericASC*>(data);
    if (!collection)
        return false;
    Properties root;
    root.setParam("Version", int(version));
    const int count = collection->numAnatomicalStructures();
    root.setParam("NAnatomicalStructures", count);
    root.setParam(upgradeMarker, std::string("1.0"));

    DataList dataList;
    OwningDataList keepAlive;
    ASCRevududuFileUtils::saveAnatomicalStructure(dataList, *collection, &root, *collection, keepAlive);
    for (int i = 0; i < count; ++i)
    {
        const AnatomicalStructure* structure = collection->anatomicalStructure(i);
        Properties* group = root.addSubProperties(fmt::format("as_{}", i));
        ASCRevududuFileUtils::saveAnatomicalStructure(dataList, *structure, group, *collection, keepAlive);
        group->setParam("Identifier", structure->identifier());
    }
    if (!NestedRevududuFile::write(dataList, std::move(root), out))
    {
        Log::logLazily(Log::Error, genericPluginLogCategory, [] { return "Failed to save RevududuFile data."; });
        return false;
    }
    return true;
}

bool GenericASCRevududuFilePlugin::load(std::uint32_t, Data* data, std::istream& in, Progress*)
{
    auto* collection = dynamic_cast<GenericASC*>(data);
    if (!collection)
        return false;
    std::optional<NestedRevududuFile::Content> nested = NestedRevududuFile::read(in);
    if (!nested)
    {
        Log::logLazily(Log::Error, genericPluginLogCategory, [] { return "Failed to load RevududuFile data."; });
        return false;
    }
    if (!nested->properties)
    {
        Log::logLazily(Log::Error, genericPluginLogCategory, [] { return "Failed to load properties"; });
        return false;
    }
    const Properties& root = *nested->properties;
    int storedVersion = 0;
    root.param("Version", storedVersion);
    warnAboutVersion(storedVersion);

    std::uint64_t count = 0;
    if (!root.param("NAnatomicalStructures", count))
        return false;
    // Every structure has a group of the root: a larger count is corrupt and must not make
    // the loop run on.
    count = std::min<std::uint64_t>(count, root.subPropertiesList().size());
    for (std::uint64_t i = 0; i < count; ++i)
        loadStructure(*collection, nested->data, root, i);
    ASCRevududuFileUtils::loadSingleAnatomicalStructure(nested->data, collection, &root, "GenericASC", false);

    std::string marker;
    if (root.param(upgradeMarker, marker))
        collection->attributes().setParam(upgradeMarker, marker);
    return true;
}

bool GenericASCRevududuFilePlugin::loadCustomProperties(Data* data, const Properties*)
{
    auto* collection = dynamic_cast<GenericASC*>(data);
    if (!collection)
        return true;
    if (auto* unrestored = collection->components().get<UnrestoredDataComponents>())
    {
        const auto& entries = unrestored->entries();
        const auto older = std::find_if(entries.begin(), entries.end(), [](const UnrestoredDataComponents::Entry& entry) {
            return entry.name == "SpineDataDisplayOptions";
        });
        if (older != entries.end())
        {
            const std::size_t index = std::size_t(older - entries.begin());
            collection->components().getOrCreate<ASCDisplayOptions>().configure(&older->properties);
            unrestored->erase(index);
        }
    }
    if (auto* options = collection->components().get<ASCDisplayOptions>())
    {
        std::string marker;
        if (!collection->attributes().param(upgradeMarker, marker))
            options->version.setValue(1);
        ASCRevududuFileUtils::updateASCDisplayOptions(*options);
    }
    collection->attributes().removeParam(upgradeMarker);
    return true;
}
}    // namespace Revududu
