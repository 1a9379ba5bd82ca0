#include "io/GenericASCRevududuFilePlugin.h"

#include "display/ASCDisplayOptions.h"
#include "io/ArchiveKeptContent.h"
#include "io/ASCRevududuFileUtils.h"
#include "io/DeformationSubTree.h"
#include "io/DroppedParts.h"
#include "io/NestedRevududuFile.h"
#include "io/UnreadContent.h"
#include "model/AnatomicalStructureFactory.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/RevududuFile.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/HeldLog.h"
#include "platform/core/Log.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"
#include "platform/data/UnrestoredDataComponents.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Revududu
{
namespace
{
constexpr const char* genericPluginLogCategory = "AnatomicalPlugin.AnatomicalStructureFactory";
constexpr const char* upgradeMarker = "ASCDisplayOptionsVersionForUpgrade";
using ASCRevududuFileUtils::detail::DroppedParts;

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

/// Takes the elements that a structure's group names (its objects and displacement fields) out
/// of the list: they are dropped with the structure, not reported one by one.
void dropElementsOf(const Properties& group, OwningDataList& dataList)
{
    const auto drop = [&dataList](int index) {
        if (index >= 0)
            dataList.take(std::size_t(index));
    };
    for (const char* store : {"images", "meshes", "pointclouds", "graphs"})
        if (const Properties* objects = group.subProperties(store))
        {
            std::vector<int> indexes;
            objects->param("Indexes", indexes);
            std::ranges::for_each(indexes, drop);
        }
    for (const auto& [key, deformation] : ASCRevududuFileUtils::detail::groupsWithPrefix(group, "deformation_"))
        if (const Properties* dense = deformation->subProperties("image_deformation"))
            for (const char* field : {"pointDeformationIndex", "inversePointDeformationIndex"})
            {
                int index = -1;
                if (dense->param(field, index))
                    drop(index);
            }
}

/// Reads structure i from its group (null when the block has none) into the collection, or
/// skips it with a message and reports it dropped.
void loadStructure(GenericASC& collection, OwningDataList& dataList, const std::vector<bool>& emptySlots,
                   const Properties* group, std::uint64_t i)
{
    std::string serializationID;
    std::string identifier;
    if (group)
    {
        group->param("serializationID", serializationID);
        group->param("Identifier", identifier);
    }
    const std::string name = DroppedParts::structureName(std::to_string(i), identifier);
    // What the factory and the reader log as they fail on the structure leads up to its report:
    // a caller that names each dropped part itself shows the report alone.
    HeldLog failing;
    const auto drop = [&](const std::string& why) {
        if (RevududuFile::droppedNamedByCaller())
            failing.discard();
        else
            failing.release();
        RevududuFile::reportDroppedPart(name, why);
        if (group)
            dropElementsOf(*group, dataList);
    };
    std::unique_ptr<AnatomicalStructure> structure =
        serializationID.empty() ? std::make_unique<GenericAnatomicalStructure>()
                                : RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
    if (!structure)
    {
        Log::logLazily(Log::Warning, genericPluginLogCategory, [&] { return fmt::format("Failed to construct anatomical structure #{}, attempting to skip", i); });
        drop(fmt::format("no loaded library registers its type \"{}\"", serializationID));
        return;
    }
    if (!ASCRevududuFileUtils::detail::loadStructureOfBlock(dataList, emptySlots, structure.get(), group, std::to_string(i), true))
    {
        drop(group ? std::string("it has no \"keypoints\" group")
                   : fmt::format("the block holds no group \"as_{}\" for it", i));
        return;
    }
    failing.release();
    collection.addAnatomicalStructure(identifier, std::move(structure));
}

/// A structure group "as_" + position of the root.
struct PositionedGroup
{
    std::uint64_t position = 0;
    const Properties* group = nullptr;
};

/// The root's structure groups "as_" + i in increasing order of i, the first of each name.
std::vector<PositionedGroup> structureGroups(const Properties& root)
{
    std::vector<PositionedGroup> groups;
    for (const Properties* group : root.subPropertiesList())
    {
        const std::string& name = group->name();
        std::uint64_t position = 0;
        if (name.starts_with("as_") &&
            std::from_chars(name.data() + 3, name.data() + name.size(), position).ptr == name.data() + name.size() &&
            name == fmt::format("as_{}", position))
            groups.push_back({position, group});
        else if (name.starts_with("as_"))
            RevududuFile::reportDroppedPart(fmt::format("group \"{}\"", name), "it names no structure position");
    }
    std::ranges::stable_sort(groups, {}, &PositionedGroup::position);
    // Not std::ranges::unique: clang 14 does not take the subrange it returns from libstdc++ 12.
    groups.erase(std::unique(groups.begin(), groups.end(),
                             [](const PositionedGroup& a, const PositionedGroup& b) { return a.position == b.position; }),
                 groups.end());
    return groups;
}

/// Structures `first` to `last` that the count announces and the block holds no group for: one
/// goes through the structure reader, which says why; a run of them is reported at once.
void reportMissing(GenericASC& collection, OwningDataList& dataList, const std::vector<bool>& emptySlots,
                   std::uint64_t first, std::uint64_t last)
{
    if (first == last)
        loadStructure(collection, dataList, emptySlots, nullptr, first);
    else
        RevududuFile::reportDroppedPart(fmt::format("structures {} to {}", first, last),
                                        "the block holds no group for them");
}

/// Reads the structures the count announces, in order; groups it leaves out, and structures it
/// announces that the block holds no group for, are reported as dropped.
void loadStructures(GenericASC& collection, OwningDataList& dataList, const std::vector<bool>& emptySlots,
                    const Properties& root, std::uint64_t count, Progress* progress)
{
    std::uint64_t next = 0;
    const std::vector<PositionedGroup> groups = structureGroups(root);
    ProgressCounter reading(progress, groups.size(), "Reading structures");
    for (const auto& [position, groupOfPosition] : groups)
    {
        reading.add();
        const Properties& group = *groupOfPosition;
        if (position < count)
        {
            if (position > next)
                reportMissing(collection, dataList, emptySlots, next, position - 1);
            loadStructure(collection, dataList, emptySlots, &group, position);
            next = position + 1;
            continue;
        }
        if (count > next)
        {
            reportMissing(collection, dataList, emptySlots, next, count - 1);
            next = count;
        }
        std::string identifier;
        group.param("Identifier", identifier);
        RevududuFile::reportDroppedPart(DroppedParts::structureName(std::to_string(position), identifier),
                                        fmt::format("the structure count {} leaves it out", count));
        dropElementsOf(group, dataList);
    }
    if (count > next)
        reportMissing(collection, dataList, emptySlots, next, count - 1);
}

/// Elements of the block that no object or displacement field was read from: blocks of types no
/// plug-in reads are kept by the collection, to be written back; the objects of a structure that
/// could not be read, and other elements that nothing refers to, are reported as dropped.
void keepOrReportUnclaimedElements(OwningDataList& dataList, GenericASC& collection)
{
    std::set<const SharedImage*> fields;
    const auto addFields = [&fields](const AnatomicalStructure& structure) {
        for (const auto& [key, entry] : structure.deformations())
            if (const auto& dense = entry.value().denseDeformation)
                for (const GlDenseDeformation* field : {dense->pointDeformation(false), dense->imageDeformation(false)})
                    if (field)
                        fields.insert(&field->displacementField());
    };
    addFields(collection);
    for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
        addFields(*collection.anatomicalStructure(i));
    std::vector<std::string> kept;
    for (std::size_t index = 0; index < dataList.size(); ++index)
    {
        const Data* element = dataList[index];
        const auto* set = dynamic_cast<const SharedImageSet*>(element);
        if (!element || (set && set->size() > 0 && fields.count(set->get(0))))
            continue;
        if (const auto* unknown = dynamic_cast<const UnknownBlock*>(element))
        {
            kept.push_back(fmt::format("element {} (\"{}\") of the block, of block type {} that no plug-in reads", index,
                                       unknown->name(), unknown->blockType()));
            collection.unreadElements().push_back(dataList.take(index));
            continue;
        }
        RevududuFile::reportDroppedPart(fmt::format("element {} (\"{}\") of the block", index, element->name()),
                                        "nothing that was read refers to it");
    }
    ASCRevududuFileUtils::detail::warnKept(genericPluginLogCategory, "", kept,
                                           "elements of the block, of block types no plug-in reads");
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

bool GenericASCRevududuFilePlugin::save(const Data* data, std::ostream& out, Progress* progress)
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
    {
        ProgressCounter structures(progress, std::uint64_t(std::max(count, 0)), "Writing structures");
        for (int i = 0; i < count; ++i)
        {
            const AnatomicalStructure* structure = collection->anatomicalStructure(i);
            Properties* group = root.addSubProperties(fmt::format("as_{}", i));
            ASCRevududuFileUtils::saveAnatomicalStructure(dataList, *structure, group, *collection, keepAlive);
            group->setParam("Identifier", structure->identifier());
            structures.add();
        }
    }
    // After every object, so that the indexes the entries give stay as they are.
    for (const std::shared_ptr<Data>& element : collection->unreadElements())
        dataList.add(element.get());
    const std::optional<Properties> kept = ArchiveKeptContent::forContainerFile(*collection);
    ASCRevududuFileUtils::detail::placeUnreadGroups(kept ? *kept : collection->unreadContent(), root);
    if (!NestedRevududuFile::write(dataList, std::move(root), out, progress))
    {
        Log::logLazily(Log::Error, genericPluginLogCategory, [] { return "Failed to save RevududuFile data."; });
        return false;
    }
    return true;
}

bool GenericASCRevududuFilePlugin::load(std::uint32_t, Data* data, std::istream& in, Progress* progress)
{
    auto* collection = dynamic_cast<GenericASC*>(data);
    if (!collection)
        return false;
    // The warnings of the structures group across the block, read on its own too.
    const GroupedWarnings grouped;
    std::optional<NestedRevududuFile::Content> nested = NestedRevududuFile::read(in, progress);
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
    const std::vector<bool> emptySlots = ASCRevududuFileUtils::detail::emptySlotsOf(nested->data);
    loadStructures(*collection, nested->data, emptySlots, root, count, progress);
    ASCRevududuFileUtils::detail::loadStructureOfBlock(nested->data, emptySlots, collection, &root, "GenericASC", false);
    keepOrReportUnclaimedElements(nested->data, *collection);

    std::string marker;
    if (root.param(upgradeMarker, marker))
        collection->attributes().setParam(upgradeMarker, marker);
    return true;
}

std::vector<std::string> GenericASCRevududuFilePlugin::keptUnreadParts(const Data* data) const
{
    const auto* collection = dynamic_cast<const GenericASC*>(data);
    return collection ? ASCRevududuFileUtils::keptUnreadParts(*collection) : std::vector<std::string>();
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
