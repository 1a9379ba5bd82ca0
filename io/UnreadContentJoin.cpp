// What a structure joined of others keeps of what each of them kept unread.
#include "io/UnreadContent.h"

#include "io/UnreadContentLayout.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/PropertiesKeptJson.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Revududu::ASCRevududuFileUtils
{
namespace
{
constexpr const char* droppedForAnotherValue = "is dropped: the joined structure keeps another value under that name";

/// Adds the attributes `into` lacks; one it holds with another value stays as it is.
void joinKeptAttributes(std::vector<Properties::Attribute>& into, const std::vector<Properties::Attribute>& from,
                        const std::string& owner, const UnreadJoinReport& report)
{
    for (const Properties::Attribute& attribute : from)
    {
        const auto held = std::ranges::find(into, attribute.name, &Properties::Attribute::name);
        if (held == into.end())
            into.push_back(attribute);
        else if (held->value != attribute.value)
            report(fmt::format("attribute \"{}\" of {}", attribute.name, owner), droppedForAnotherValue);
    }
}

/// Whether both hold the parameter alike: value, default, type and attributes.
bool sameKeptParameter(const Properties& one, const Properties& other, const std::string& name)
{
    Properties first;
    first.copyFrom(one, 0, {name});
    Properties second;
    second.copyFrom(other, 0, {name});
    return first == second;
}

/// Adds the members of a JSON object kept as it was that `held` lacks; one it holds with another
/// value stays as it is.
void joinKeptMembers(Properties& held, const Properties& from, const std::string& marker, const std::string& path,
                     const UnreadJoinReport& report)
{
    namespace KeptJson = PropertiesIO::KeptJson;
    std::vector<KeptJson::Member> joined = KeptJson::members(held, marker);
    std::map<std::string, std::size_t, std::less<>> heldAt;
    for (std::size_t i = 0; i < joined.size(); ++i)
        heldAt.emplace(joined[i].name, i);
    const std::string place = marker == KeptJson::metaName ? detail::innerPath(path, "@meta") : path;
    for (KeptJson::Member& member : KeptJson::members(from, marker))
    {
        const auto named = heldAt.find(member.name);
        if (named == heldAt.end())
            joined.push_back(std::move(member));
        else if (joined[named->second].value != member.value)
            report(detail::memberPart(member.name, place), droppedForAnotherValue);
    }
    KeptJson::setMembers(held, marker, joined);
}

/// One level of kept content (collectLevel()'s layout); `carried`, where given, tells which of
/// the walked groups of the level the joined structure writes, for what was kept inside them.
void joinKeptLevel(Properties& into, const Properties& from, const std::string& path,
                   const std::function<bool(const std::string& group)>* carried, const UnreadJoinReport& report)
{
    std::vector<Properties::Attribute> attributes = into.attributes();
    joinKeptAttributes(attributes, from.attributes(), path.empty() ? "its sub-tree" : fmt::format("\"{}\"", path),
                       report);
    into.setAttributes(std::move(attributes));

    if (const Properties* parameters = from.subProperties(detail::keptParameters))
        for (const std::string& name : parameters->paramNames())
        {
            Properties& held = *into.subProperties(detail::keptParameters, true);
            if (PropertiesIO::KeptJson::isMarker(*parameters, name) && PropertiesIO::KeptJson::isMarker(held, name))
                joinKeptMembers(held, *parameters, name, path, report);
            else if (!held.hasParam(name))
                held.copyFrom(*parameters, 0, {name});
            else if (!sameKeptParameter(held, *parameters, name))
                report(detail::parameterPart(name, path), droppedForAnotherValue);
        }
    if (const Properties* parameterAttributes = from.subProperties(detail::keptParameterAttributes))
        for (const std::string& name : parameterAttributes->paramNames())
        {
            Properties& held = *into.subProperties(detail::keptParameterAttributes, true);
            std::vector<Properties::Attribute> joined = held.paramAttributes(name);
            joinKeptAttributes(joined, parameterAttributes->paramAttributes(name), detail::parameterPart(name, path),
                               report);
            if (!held.hasParam(name))
                held.setParamValue(name, Properties::Value());
            held.setParamAttributes(name, std::move(joined));
        }
    if (const Properties* groups = from.subProperties(detail::keptGroups))
    {
        Properties& held = *into.subProperties(detail::keptGroups, true);
        std::set<std::string> heldNames;
        for (const Properties* holder : held.subPropertiesList())
            for (const Properties* group : holder->subPropertiesList())
                heldNames.insert(group->name());
        for (const Properties* holder : groups->subPropertiesList())
        {
            for (const Properties* group : holder->subPropertiesList())
                if (heldNames.contains(group->name()))
                    report(detail::groupPart(group->name(), path),
                           "follows one of that name kept before, which a reader of the name finds first");
            held.addSubProperties(holder->name(), *holder);
        }
    }
    if (const Properties* inside = from.subProperties(detail::keptInside))
        for (const Properties* inner : inside->subPropertiesList())
        {
            const std::string insidePath = detail::innerPath(path, inner->name());
            if (carried && !(*carried)(inner->name()))
            {
                report(fmt::format("the content of \"{}\"", insidePath),
                       "is dropped with its deformation, which the joined structure does not hold");
                continue;
            }
            Properties& heldInside = *into.subProperties(detail::keptInside, true);
            if (Properties* held = heldInside.subProperties(inner->name()))
                joinKeptLevel(*held, *inner, insidePath, nullptr, report);
            else
                heldInside.addSubProperties(inner->name(), *inner);
        }
}
}    // namespace

void joinUnreadContent(AnatomicalStructure& into, const AnatomicalStructure& from, const UnreadJoinReport& report)
{
    // A deformation's group is written only for a deformation the structure holds; every other
    // group the content was kept in is written for any structure.
    const std::function<bool(const std::string&)> carried = [&into](const std::string& group) {
        constexpr std::string_view prefix = "deformation_";
        return !group.starts_with(prefix) || into.deformations().has(group.substr(prefix.size()));
    };
    // What was kept of an archive's metadata stays of that layout; beside content of a container
    // file it goes into the group a container file keeps it in.
    Properties& held = into.unreadContent();
    const Properties& given = from.unreadContent();
    const bool heldOfArchive = held.name() == detail::archiveContentGroup;
    const bool givenOfArchive = given.name() == detail::archiveContentGroup;
    if (givenOfArchive && held.empty() && held.attributes().empty() && !heldOfArchive)
        held = given;
    else if (heldOfArchive == givenOfArchive)
        joinKeptLevel(held, given, "", &carried, report);
    else
    {
        if (heldOfArchive)
            held = detail::keptAsGroup(held, detail::archiveContentGroup);
        joinKeptLevel(held, givenOfArchive ? detail::keptAsGroup(given, detail::archiveContentGroup) : given, "",
                      &carried, report);
    }
}
}    // namespace Revududu::ASCRevududuFileUtils
