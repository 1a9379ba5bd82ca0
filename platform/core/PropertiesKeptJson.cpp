/*
 * Keeps JSON that a reader did not interpret inside the property tree, as parameters marked by
 * both name and type, and decides which of it can be written back. Names and values are packed
 * into one list and unpacked in pairs. The check of a level compares each kept name with what the
 * level writes itself and each value with the nesting left. The pass over a whole tree applies
 * that check level by level, changing the tree in place and reporting what it removes.
 */
#include "platform/core/PropertiesKeptJson.h"

#include "platform/core/JsonReader.h"
#include "platform/core/Utf8.h"

#include <fmt/format.h>

#include <set>

namespace Revududu::PropertiesIO::KeptJson
{
namespace
{
using Value = Properties::Value;

/// Whether the writer writes a member of that name into the level itself; `meta` whether it
/// writes a "@meta".
bool writesMember(const Properties& level, std::string_view member, bool meta)
{
    // A fixed member clashes only when the level has something to put there, so a level without a
    // name leaves "@name" free for a kept member.
    if (member == "@name")
        return !level.name().empty();
    if (member == "@attributes")
        return !level.attributes().empty();
    if (member == "@children")
        return !level.subPropertiesList().empty();
    if (member == "@meta")
        return meta;
    // A parameter whose name starts with "@" is written with one "@" more in front.
    if (member.starts_with('@') && !member.starts_with("@@"))
        return false;
    // One "@" comes off to find the parameter: "@@size" stands for "@size", and "size" for itself.
    const std::string_view parameter = member.starts_with("@@") ? member.substr(1) : member;
    // A name holding "/" would address a sub-tree's parameter: no parameter of the level has one.
    return parameter.find('/') == std::string_view::npos && level.hasParam(parameter) &&
           !isMarker(level, parameter);
}

/// Whether the writer writes an entry of that name into the level's "@meta" itself.
bool writesMetaEntry(const Properties& level, std::string_view name)
{
    // A parameter with neither default, type nor attributes has no entry of its own, so a kept
    // entry of its name can stand.
    return name.find('/') == std::string_view::npos && level.hasParam(name) && !isMarker(level, name) &&
           (level.paramDefault(name) || level.paramType(name) || !level.paramAttributes(name).empty());
}

std::string inQuotes(std::string_view name)
{
    return fmt::format("\"{}\"", name);
}
}    // namespace

// The name alone is not enough: an ordinary parameter that happens to be called "@kept item" has
// another type and is treated as a parameter.
bool isMarker(const Properties& level, std::string_view name)
{
    return (name == membersName || name == metaName || name == itemName) &&
           level.paramType(name) == PropertiesDetail::KeptJson;
}

void forEachMember(const Properties& level, std::string_view marker,
                   const std::function<void(std::string_view name, std::string_view value)>& visit)
{
    const Value* value = isMarker(level, marker) ? level.paramValue(marker) : nullptr;
    if (!value || value->shape != Value::Shape::List)
        return;
    // Testing i + 1 keeps to whole pairs: a list of 5 items gives two visits and leaves the last
    // name out, and an empty list gives none.
    for (std::size_t i = 0; i + 1 < value->items.size(); i += 2)
        visit(value->items[i], value->items[i + 1]);
}

std::vector<Member> members(const Properties& level, std::string_view marker)
{
    std::vector<Member> kept;
    forEachMember(level, marker, [&kept](std::string_view name, std::string_view value) {
        kept.push_back({std::string(name), std::string(value)});
    });
    return kept;
}

void setMembers(Properties& level, std::string_view marker, const std::vector<Member>& members)
{
    // An empty list is never stored, so a marker set here always holds at least one member.
    if (members.empty())
    {
        level.removeParam(marker);
        return;
    }
    Value value;
    value.shape = Value::Shape::List;
    // Totalled first so that one reserve covers names and values: "a" with "1" and "bc" with "[2]"
    // make 4 items and 7 bytes.
    std::size_t bytes = 0;
    for (const Member& member : members)
        bytes += member.name.size() + member.value.size();
    value.items.reserve(2 * members.size(), bytes);
    for (const Member& member : members)
    {
        value.items.push_back(member.name);
        value.items.push_back(member.value);
    }
    level.setParamValue(marker, std::move(value));
    // The type is what makes the parameter a marker; without it isMarker() would not recognise the
    // list.
    level.setParamType(marker, PropertiesDetail::KeptJson);
}

// The pointer leads into the tree's own value, so it must not be used after that parameter is
// changed or the tree is gone.
const std::string* item(const Properties& tree)
{
    if (!isMarker(tree, itemName))
        return nullptr;
    const Value* value = tree.paramValue(itemName);
    return value && value->shape == Value::Shape::Text ? &value->text : nullptr;
}

// The JSON is stored unchecked; unwritableValue() judges it later, when the nesting around it is
// known.
Properties keptItem(std::string name, std::string json)
{
    Properties item(std::move(name));
    item.setParamValue(itemName, Value{Value::Shape::Text, std::move(json), {}});
    item.setParamType(itemName, PropertiesDetail::KeptJson);
    return item;
}

std::optional<std::string> unwritableValue(std::string_view json, int nesting, bool item)
{
    if (std::optional<std::string> refusal = JsonReader::checkValue(json, nesting))
        return "its JSON cannot be written back: " + *refusal;
    // Must follow checkValue(): only a text known to hold a value has a character that is not
    // white space, and substr() would throw without one. An item "  [1]" is refused here for its
    // "[".
    if (item && json.substr(json.find_first_not_of(" \t\r\n")).front() != '{')
        return std::string("it is no object, as an item of \"@children\" is");
    return std::nullopt;
}

Writable writable(const Properties& level, std::string_view marker, int nesting)
{
    Writable result;
    // Whether the level will have a "@meta" is settled before the loop, since a kept member named
    // "@meta" clashes with it. Kept entries or a single parameter's own entry are enough. The loop
    // over entries of "@meta" does not use this.
    bool meta = isMarker(level, metaName);
    if (marker == membersName)
        for (const std::string& name : level.paramNames())
            meta = meta || writesMetaEntry(level, name);
    std::set<std::string, std::less<>> named;
    for (Member& member : members(level, marker))
    {
        std::string why;
        // The first reason that applies is the one reported, and an empty `why` means the member
        // can be written.
        if (marker == metaName ? writesMetaEntry(level, member.name) : writesMember(level, member.name, meta))
            why = "the format writes a member of that name there itself";
        else if (named.contains(member.name))
            why = "a member kept before it has that name";
        else if (!Utf8::isValid(member.name))
            why = "its name is not UTF-8";
        else if (std::optional<std::string> refusal = unwritableValue(member.value, nesting, false))
            why = std::move(*refusal);
        if (!why.empty())
        {
            result.refused.emplace_back(std::move(member.name), std::move(why));
            continue;
        }
        // Only accepted names are recorded, so a member refused for its value does not block a
        // later one of the same name.
        named.insert(member.name);
        result.written.push_back(std::move(member));
    }
    return result;
}

namespace
{
using Dropped = std::function<void(const std::string& path, const std::string& part, const std::string& why)>;

void dropAtLevel(Properties& level, const std::string& path, int depth, const Dropped& dropped)
{
    // As the writer nests them: the outermost object, then "@children" and an object per level.
    const int open = 1 + 2 * depth;
    // Levels left for a member's value. At depth 2 the outermost object and two pairs of array and
    // object make 5 open, so a member has the maximum less 5. An entry of "@meta" and an item of
    // "@children" sit one level deeper and have one less.
    const int nesting = JsonReader::maximumNesting - open;
    const std::string metaPath = path.empty() ? std::string("@meta") : path + "/@meta";
    for (const auto& [marker, nestingThere, place] :
         {std::tuple(membersName, nesting, &path), std::tuple(metaName, nesting - 1, &metaPath)})
    {
        if (!isMarker(level, marker))
            continue;
        Writable kept = writable(level, marker, nestingThere);
        if (kept.refused.empty())
            continue;
        for (const auto& [name, why] : kept.refused)
            dropped(*place, "member " + inQuotes(name), why);
        // When every member was refused this removes the marker itself.
        setMembers(level, marker, kept.written);
    }
    // These point at sub-trees the level owns. The recursion changes them in place without
    // touching this level's list, so they hold until the level is rebuilt below.
    const std::vector<Properties*> subs = level.subPropertiesList();
    std::vector<bool> unwritable(subs.size(), false);
    bool anyUnwritable = false;
    for (std::size_t i = 0; i < subs.size(); ++i)
    {
        // A kept item is judged whole by its text; any other sub-tree is a level with markers of
        // its own.
        const std::string* json = item(*subs[i]);
        if (!json)
            dropAtLevel(*subs[i], path.empty() ? subs[i]->name() : path + "/" + subs[i]->name(), depth + 1, dropped);
        else if (std::optional<std::string> why = unwritableValue(*json, nesting - 1, true))
        {
            // Reported under the path of the level that holds the item, with the item's name in
            // the part.
            dropped(path, "group " + inQuotes(subs[i]->name()), *why);
            unwritable[i] = anyUnwritable = true;
        }
    }
    if (!anyUnwritable)
        return;
    // Taken out all at once: a level may hold many sub-trees.
    std::vector<Properties> kept;
    for (std::size_t i = 0; i < subs.size(); ++i)
        if (!unwritable[i])
            kept.push_back(std::move(*subs[i]));
    // The sub-trees worth keeping have been moved out by now; after this assignment the pointers
    // in `subs` must not be used.
    level = level.parametersOnly();
    // Added back in their old order: from a, b, a with b unwritable, a and a remain.
    for (Properties& sub : kept)
    {
        const std::string name = sub.name();
        *level.addSubProperties(name) = std::move(sub);
    }
}
}    // namespace

void dropUnwritable(Properties& tree, const Dropped& dropped)
{
    // The path starts empty, so the outermost tree's own name is never part of it: a member in
    // sub-tree "b" of "a" is reported at "a/b", an entry of its "@meta" at "a/b/@meta".
    dropAtLevel(tree, "", 0, dropped);
}
}    // namespace Revududu::PropertiesIO::KeptJson
