/*
 * Stores a set of anatomical structure collections as one block of a larger file and reads it
 * back. The block's payload is itself a nested file: a property tree with the version and the
 * collection count, followed by the collections as its elements. Saving and loading mirror each
 * other, and properties that loading does not recognise stay on the set so that the next save can
 * write them back. Loading tolerates version differences, foreign elements and a wrong count,
 * reporting them instead of failing; only a wrong object type, an unreadable nested file or absent
 * properties make it return false.
 */
#include "io/ASCSetRevududuFilePlugin.h"

#include "io/NestedRevududuFile.h"
#include "io/UnreadContent.h"
#include "model/ASCSet.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
namespace
{
constexpr const char* category = "RivizedPlugin.ASCSetRevududuFilePlugin";

using ASCRevududuFileUtils::detail::KnownNames;
using ASCRevududuFileUtils::detail::UnreadSchema;

/// The set's own properties hold its version and its count; groups there are another writer's.
const UnreadSchema& setPropertiesSchema()
{
    // Both names that save writes itself have to be known here. One left out would be collected as
    // unread on load, and its old value handed to restoreUnread on the next save. The schema is
    // built once and returned by reference.
    static const UnreadSchema schema{[](const Properties&) {
        return KnownNames{
            [](const std::string& name) { return name == "Version" || name == "NAnatomicalStructureCollections"; },
            [](const std::string&) -> std::optional<const UnreadSchema*> { return std::nullopt; }};
    }};
    return schema;
}
}    // namespace

ASCSetRevududuFilePlugin::ASCSetRevududuFilePlugin()
    : RevududuFilePlugin({blockType})
{
}

Data* ASCSetRevududuFilePlugin::loadInstance(std::uint32_t type, std::uint32_t)
{
    // The caller receives a raw pointer to the new set, or null for a foreign type.
    return type == blockType ? new ASCSet(false) : nullptr;
}

std::uint32_t ASCSetRevududuFilePlugin::saveType(const Data* data)
{
    // The cast also yields null for a null pointer, so that case gives 0 too.
    return dynamic_cast<const ASCSet*>(data) ? blockType : 0;
}

bool ASCSetRevududuFilePlugin::save(const Data* data, std::ostream& out, Progress* progress)
{
    const auto* set = dynamic_cast<const ASCSet*>(data);
    if (!set)
        return false;
    Properties root;
    root.setParam("Version", int(version));
    const int count = set->size();
    root.setParam("NAnatomicalStructureCollections", count);
    // Content kept by load goes back into the root before the nested file is written.
    ASCRevududuFileUtils::detail::restoreUnread(set->unreadContent(), root);
    DataList collections;
    for (int i = 0; i < count; ++i)
        if (const AnatomicalStructureCollection* collection = set->get(i))
            collections.add(const_cast<AnatomicalStructureCollection*>(collection));
    // The root is moved into the write, so it must be complete by now and not be used afterwards.
    if (!NestedRevududuFile::write(collections, std::move(root), out, progress))
    {
        Log::logLazily(Log::Error, category, [] { return "Failed to save RevududuFile data."; });
        return false;
    }
    return true;
}

bool ASCSetRevududuFilePlugin::load(std::uint32_t, Data* data, std::istream& in, Progress* progress)
{
    auto* set = dynamic_cast<ASCSet*>(data);
    if (!set)
        return false;
    // The warnings of its collections' structures group across the set, read on its own too.
    const GroupedWarnings grouped;
    // Taken before the nested read, so that blocks dropped during that read also count in the
    // comparison at the end.
    const std::size_t droppedBefore = RevududuFile::partsDroppedSoFar();
    std::optional<NestedRevududuFile::Content> nested = NestedRevududuFile::read(in, progress);
    if (!nested)
    {
        Log::logLazily(Log::Error, category, [] { return "Failed to load RevududuFile data."; });
        return false;
    }
    if (!nested->properties)
    {
        Log::logLazily(Log::Error, category, [] { return "Failed to load properties."; });
        return false;
    }
    // A reference into the nested content, which has to stay alive until the count has been
    // checked below.
    const Properties& root = *nested->properties;
    int storedVersion = 0;
    root.param("Version", storedVersion);
    if (storedVersion > version)
        Log::logLazily(Log::Warning, category, [&] {
            return fmt::format("ASCSet has newer version than your software supports: {} > {}. Trying to load anyway.",
                               storedVersion, version);
        });
    else if (storedVersion < version)
        Log::logLazily(Log::Warning, category, [&] {
            return fmt::format("ASCSet has older version than your software supports: {} < {}. Trying to load anyway.",
                               storedVersion, version);
        });

    std::vector<std::string> kept;
    set->unreadContent() = ASCRevududuFileUtils::detail::collectUnread(root, setPropertiesSchema(), kept);
    ASCRevududuFileUtils::detail::warnKept(category, "its own ", kept);

    int loaded = 0;
    std::vector<std::unique_ptr<Data>>& elements = nested->data.elements();
    for (std::size_t index = 0; index < elements.size(); ++index)
    {
        auto* collection = dynamic_cast<AnatomicalStructureCollection*>(elements[index].get());
        if (!collection)
        {
            // Empty slots are blocks the nested file could not read, and has reported.
            if (elements[index])
                RevududuFile::reportDroppedPart(fmt::format("element {} (\"{}\") of the block", index, elements[index]->name()),
                                                "a collection set holds only collections");
            continue;
        }
        // The slot gives up ownership before the set takes it, so the collection has one owner.
        // The emptied slot stays in the vector, which keeps its size equal to the number of blocks
        // held for the count check.
        elements[index].release();
        set->add(std::unique_ptr<AnatomicalStructureCollection>(collection));
        ++loaded;
    }
    // The count may be negative, so it is clamped to 0 before the unsigned comparison; -1 would
    // otherwise become a huge number. Positions are zero-based: with 3 elements, a count of 4
    // reports "collection 3" and a count of 5 reports "collections 3 to 4".
    int announced = 0;
    if (!root.param("NAnatomicalStructureCollections", announced))
        Log::logLazily(Log::Warning, category, [] { return "Number of anatomical structure collections not specified in properties."; });
    // Collections the count announces beyond the blocks held are lost; more blocks than it
    // announces are all kept.
    if (std::size_t(std::max(announced, 0)) > elements.size())
        RevududuFile::reportDroppedPart(
            announced - int(elements.size()) == 1 ? fmt::format("collection {}", elements.size())
                                                   : fmt::format("collections {} to {}", elements.size(), announced - 1),
            "the collection count announces more than the block holds");
    // The collections the set lost are what the count misses: a caller that names each dropped
    // part itself shows those alone.
    const bool missesDropped = RevududuFile::partsDroppedSoFar() > droppedBefore;
    // With 5 announced and 2 loaded, the warning is left out only if parts were dropped during
    // this load and the caller names them itself. A mismatch without any dropped part, such as 3
    // loaded where 2 were announced, is still logged.
    if (loaded != announced && !(missesDropped && RevududuFile::droppedNamedByCaller()))
        Log::logLazily(Log::Warning, category, [&] {
            return fmt::format("{} anatomical structure collections specified in properties but {} could actually be "
                               "loaded.",
                               announced, loaded);
        });
    return true;
}

std::vector<std::string> ASCSetRevududuFilePlugin::keptUnreadParts(const Data* data) const
{
    const auto* set = dynamic_cast<const ASCSet*>(data);
    if (!set)
        return {};
    std::vector<std::string> parts;
    // The set's own parts come first and carry its name; those of its collections follow in set
    // order, exactly as the collection function words them.
    for (const std::string& part : ASCRevududuFileUtils::detail::unreadParts(set->unreadContent()))
        parts.push_back(fmt::format("set \"{}\": {}", set->name(), part));
    for (int i = 0; i < set->size(); ++i)
        if (const AnatomicalStructureCollection* collection = set->get(i))
        {
            const std::vector<std::string> ofCollection = ASCRevududuFileUtils::keptUnreadParts(*collection);
            parts.insert(parts.end(), ofCollection.begin(), ofCollection.end());
        }
    return parts;
}
}    // namespace Revududu
