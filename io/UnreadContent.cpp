/*
 * Carries content that a reader does not use through to the next save, and names it for messages.
 * collectUnread() sorts what the schema does not know into a kept tree with four groups, and
 * restoreUnread() merges that tree into a level a writer has filled. Groups need more than a merge
 * because their order matters: each kept group remembers which known group came after it, and
 * placeUnreadGroups() rebuilds the level's group list from that. The names come from one set of
 * text helpers, used both while collecting and when a kept tree is listed later, so the same part
 * reads alike in both.
 */
#include "io/UnreadContent.h"

#include "io/UnreadContentLayout.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/PropertiesKeptJson.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::ASCRevududuFileUtils::detail
{
std::string placeOf(const std::string& path)
{
    return path.empty() ? std::string() : fmt::format(" of \"{}\"", path);
}

std::string levelAttributesPart(const std::string& path)
{
    return path.empty() ? std::string("attributes of its sub-tree") : fmt::format("attributes of \"{}\"", path);
}

std::string parameterPart(const std::string& name, const std::string& path)
{
    return fmt::format("parameter \"{}\"{}", name, placeOf(path));
}

std::string parameterAttributesPart(const std::string& name, const std::string& path)
{
    return fmt::format("attributes of parameter \"{}\"{}", name, placeOf(path));
}

std::string groupPart(const std::string& name, const std::string& path)
{
    return fmt::format("group \"{}\"{}", name, placeOf(path));
}

// The outermost level has the empty path, so no leading slash appears: "meshes" inside "" gives
// "meshes", and "a" inside that gives "meshes/a".
std::string innerPath(const std::string& path, const std::string& group)
{
    return path.empty() ? group : path + "/" + group;
}

std::string memberPart(const std::string& name, const std::string& path)
{
    return fmt::format("member \"{}\"{}", name, placeOf(path));
}

namespace
{
/// The parts of a parameter kept: itself, or the members of a JSON object it keeps as they were.
void appendParameterParts(const Properties& holder, const std::string& name, const std::string& path,
                          std::vector<std::string>& parts)
{
    namespace KeptJson = PropertiesIO::KeptJson;
    // An ordinary parameter is one part; only a marker is opened up into the members it holds.
    if (!KeptJson::isMarker(holder, name))
    {
        parts.push_back(parameterPart(name, path));
        return;
    }
    // Members held under metaName are named as if they sat in a group "@meta": with path "a",
    // member "x" becomes member "x" of "a/@meta".
    const std::string place = name == KeptJson::metaName ? innerPath(path, "@meta") : path;
    // Their texts may be long: only their names are taken.
    KeptJson::forEachMember(holder, name, [&](std::string_view member, std::string_view) {
        parts.push_back(memberPart(std::string(member), place));
    });
}

// Declared ahead because it and appendGroupParts() call each other.
void listUnreadLevel(const Properties& kept, const std::string& path, std::vector<std::string>& parts,
                     const std::string* skippedGroup = nullptr);

/// The parts of a group kept: itself, or what an archive's metadata held that it keeps.
void appendGroupParts(const Properties& group, const std::string& path, std::vector<std::string>& parts)
{
    // The group is itself a kept tree, so it is listed at the path of the level holding it and its
    // own name does not show up in the parts.
    if (group.name() == archiveContentGroup)
        listUnreadLevel(group, path, parts);
    else
        parts.push_back(groupPart(group.name(), path));
}

// Walks one level and calls itself for each group that has a schema of its own. The result holds
// only the kept groups that were needed, as each is created on first use.
Properties collectLevel(const Properties& level, const UnreadSchema& schema, const std::string& path,
                        std::vector<std::string>& kept)
{
    Properties result;
    const KnownNames known = schema.known(level);
    if (!level.attributes().empty())
    {
        result.setAttributes(level.attributes());
        kept.push_back(levelAttributesPart(path));
    }
    for (const std::string& name : level.paramNames())
    {
        if (!known.parameter(name))
        {
            result.subProperties(keptParameters, true)->copyFrom(level, 0, {name});
            appendParameterParts(level, name, path, kept);
        }
        else if (std::vector<Properties::Attribute> attributes = level.paramAttributes(name); !attributes.empty())
        {
            // The reader takes the value, so only the attributes are kept: a parameter with an
            // empty value serves as their carrier, and restoreLevel() reads nothing else from it.
            Properties* holder = result.subProperties(keptParameterAttributes, true);
            holder->setParamValue(name, Properties::Value());
            holder->setParamAttributes(name, std::move(attributes));
            kept.push_back(parameterAttributesPart(name, path));
        }
    }
    std::set<std::string> seen;
    // Holders of kept groups for which no known group has followed yet.
    std::vector<Properties*> waiting;
    for (const Properties* group : level.subPropertiesList())
    {
        const std::string& name = group->name();
        // Only the first group of a name is put to the schema; a repeated one counts as unknown
        // and is kept whole.
        const std::optional<const UnreadSchema*> inner =
            seen.insert(name).second ? known.group(name) : std::nullopt;
        if (!inner)
        {
            // Each kept group gets a holder of its own, which leaves room for the "before"
            // attribute without touching the group's own attributes, and lets several kept groups
            // share a name.
            waiting.push_back(result.subProperties(keptGroups, true)->addSubProperties("group"));
            waiting.back()->addSubProperties(name, *group);
            appendGroupParts(*group, path, kept);
            continue;
        }
        // A known group settles all holders still waiting. With a, x, y, b, z in the file and only
        // a and b known, x and y are marked as before b, while z stays unmarked and so goes last.
        for (Properties* holder : waiting)
            holder->setAttributes({{followedBy, name}});
        waiting.clear();
        // A null schema means the group is read whole. This test comes after the waiting holders
        // are settled, as such a group marks a place too.
        if (!*inner)
            continue;
        Properties keptInGroup = collectLevel(*group, **inner, innerPath(path, name), kept);
        // A group where only the attributes were kept must be stored as well, hence the second
        // test.
        if (!keptInGroup.empty() || !keptInGroup.attributes().empty())
        {
            // The name has to survive the move, since restoreLevel() finds the written group by
            // it.
            keptInGroup.setName(name);
            *result.subProperties(keptInside, true)->addSubProperties(name) = std::move(keptInGroup);
        }
    }
    return result;
}

// Lists by kind, so the order can differ from that of collectLevel(), which names parameters and
// parameter attributes as it meets them. The skipped name applies to this level only: the calls
// for inner levels do not pass it on.
void listUnreadLevel(const Properties& kept, const std::string& path, std::vector<std::string>& parts,
                     const std::string* skippedGroup)
{
    if (!kept.attributes().empty())
        parts.push_back(levelAttributesPart(path));
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            appendParameterParts(*parameters, name, path, parts);
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
            parts.push_back(parameterAttributesPart(name, path));
    if (const Properties* groups = kept.subProperties(keptGroups))
        for (const Properties* holder : groups->subPropertiesList())
            if (const std::vector<Properties*> group = holder->subPropertiesList();
                !group.empty() && !(skippedGroup && group.front()->name() == *skippedGroup))
                appendGroupParts(*group.front(), path, parts);
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
            listUnreadLevel(*inner, innerPath(path, inner->name()), parts);
}
}    // namespace

Properties collectUnread(const Properties& level, const UnreadSchema& schema, std::vector<std::string>& kept)
{
    return collectLevel(level, schema, "", kept);
}

void warnKept(const char* category, const std::string& owner, const std::vector<std::string>& parts, const char* rest)
{
    constexpr const char* keptText = "kept unread, and written back when saved";
    const std::string counted = fmt::format("{}: {}", rest, keptText);
    // Lives until the function returns, so that all the warnings of the loop are raised while it
    // exists.
    const GroupedWarnings grouped;
    for (const std::string& part : parts)
        GroupedWarnings::warn(category, owner, fmt::format("{}: {}", part, keptText), counted);
}

std::vector<std::string> unreadParts(const Properties& kept, const std::string* skippedGroup)
{
    std::vector<std::string> parts;
    listUnreadLevel(kept, "", parts, skippedGroup);
    return parts;
}

namespace
{
// The order of steps matters: the tests on `level` are meant for what the writer put there, so
// kept parameters and groups are added only after the tests they could change.
void restoreLevel(const Properties& kept, Properties& level, bool placeGroups, const std::string& path,
                  std::vector<std::string>* left)
{
    if (!kept.attributes().empty())
        level.setAttributes(kept.attributes());
    // Done before the kept parameters are added, so a parameter that comes only from the kept tree
    // does not pass for one the writer wrote.
    if (const Properties* attributes = kept.subProperties(keptParameterAttributes))
        for (const std::string& name : attributes->paramNames())
        {
            if (level.hasParam(name))
                level.setParamAttributes(name, attributes->paramAttributes(name));
            else if (left)
                left->push_back(parameterAttributesPart(name, path));
        }
    if (const Properties* parameters = kept.subProperties(keptParameters))
        for (const std::string& name : parameters->paramNames())
            if (!level.hasParam(name))
                level.copyFrom(*parameters, 0, {name});
    if (const Properties* inside = kept.subProperties(keptInside))
        for (const Properties* inner : inside->subPropertiesList())
        {
            const std::string innerPlace = innerPath(path, inner->name());
            // Inner levels get their kept groups placed whatever `placeGroups` says; the flag
            // holds them back for the outermost level only.
            if (Properties* group = level.subProperties(inner->name()))
                restoreLevel(*inner, *group, true, innerPlace, left);
            else if (left)
                listUnreadLevel(*inner, innerPlace, *left);
        }
    // Last, because a kept group may share its name with a written one, and the lookup above must
    // not find it instead.
    if (placeGroups)
        placeUnreadGroups(kept, level);
}
}    // namespace

void restoreUnread(const Properties& kept, Properties& level, bool placeGroups, std::vector<std::string>* left)
{
    restoreLevel(kept, level, placeGroups, "", left);
}

// The first match in kept order is returned. It points into `kept` and is valid only as long as
// that tree is neither changed nor destroyed.
const Properties* keptGroup(const Properties& kept, const std::string& name)
{
    if (const Properties* groups = kept.subProperties(keptGroups))
        for (const Properties* holder : groups->subPropertiesList())
            if (const std::vector<Properties*> group = holder->subPropertiesList();
                !group.empty() && group.front()->name() == name)
                return group.front();
    return nullptr;
}

Properties keptAsGroup(const Properties& content, const std::string& name)
{
    Properties kept;
    // The holder gets no "before" attribute, which is what sends the group to the end when it is
    // placed.
    kept.subProperties(keptGroups, true)->addSubProperties("group")->addSubProperties(name, content);
    return kept;
}

// Rebuilds the level's groups, so pointers to them taken before the call no longer lead to their
// content.
void placeUnreadGroups(const Properties& kept, Properties& level)
{
    const Properties* groups = kept.subProperties(keptGroups);
    if (!groups)
        return;
    // A collection's level holds a group per structure: its groups are taken out all at once,
    // and each kept group is looked up by the group it came before, so that placing them costs
    // as much as there are.
    std::vector<Properties> written;
    for (Properties* group : level.subPropertiesList())
        written.push_back(std::move(*group));
    // Drops the groups just moved from, leaving an empty list to refill in the final order.
    level = level.parametersOnly();
    const std::vector<Properties*> holders = groups->subPropertiesList();
    // Holder indices by the name of the group they precede. They are added in ascending order, so
    // kept groups with the same follower stay in file order.
    std::map<std::string, std::vector<std::size_t>, std::less<>> holdersBefore;
    for (std::size_t i = 0; i < holders.size(); ++i)
        if (const std::vector<Properties::Attribute>& attributes = holders[i]->attributes(); !attributes.empty())
            holdersBefore[attributes.front().value].push_back(i);
    std::vector<bool> placed(holders.size(), false);
    // Places a holder at most once, which lets the final pass run over all of them; a holder
    // without a group is passed over.
    const auto placeHolder = [&](std::size_t i) {
        if (placed[i] || holders[i]->subPropertiesList().empty())
            return;
        const Properties& group = *holders[i]->subPropertiesList().front();
        level.addSubProperties(group.name(), group);
        placed[i] = true;
    };
    // A null name stands for the end of the level and places whatever is left.
    const auto place = [&](const std::string* before) {
        if (!before)
            for (std::size_t i = 0; i < holders.size(); ++i)
                placeHolder(i);
        else if (const auto here = holdersBefore.find(*before); here != holdersBefore.end())
            for (std::size_t i : here->second)
                placeHolder(i);
    };
    // With a, b, b written, x kept before b and y kept before c, the result is a, x, b, b, y: only
    // the first b draws x in, and y finds no c.
    std::set<std::string> seen;
    for (Properties& group : written)
    {
        if (seen.insert(group.name()).second)
            place(&group.name());
        // Copied because the group is moved from in the next statement.
        const std::string name = group.name();
        *level.addSubProperties(name) = std::move(group);
    }
    // Picks up the holders without a follower and those whose follower the writer did not write.
    place(nullptr);
}

}    // namespace Revududu::ASCRevududuFileUtils::detail

namespace Revududu::ASCRevududuFileUtils
{
std::vector<std::string> unreadElementParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts;
    // Elements of another type than UnknownBlock add no part.
    for (const std::shared_ptr<Data>& element : collection.unreadElements())
        if (const auto* block = dynamic_cast<const UnknownBlock*>(element.get()))
            parts.push_back(fmt::format("element \"{}\" of block type {}", block->name(), block->blockType()));
    return parts;
}

std::vector<std::string> collectionUnreadParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts = detail::unreadParts(collection.unreadContent());
    const std::vector<std::string> elements = unreadElementParts(collection);
    parts.insert(parts.end(), elements.begin(), elements.end());
    return parts;
}

std::vector<std::string> keptUnreadParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts;
    const std::string owner = fmt::format("collection \"{}\"", collection.name());
    for (const std::string& part : collectionUnreadParts(collection))
        parts.push_back(fmt::format("{}: {}", owner, part));
    // Structures contribute only their kept trees; unread elements are listed under the collection
    // alone.
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
        for (const std::string& part : detail::unreadParts(structure->unreadContent()))
            parts.push_back(fmt::format("structure \"{}\" of {}: {}", structure->identifier(), owner, part));
    return parts;
}
}    // namespace Revududu::ASCRevududuFileUtils
