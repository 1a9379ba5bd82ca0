// What collectUnread() takes, counted before it is made: a reader holds what it keeps with the
// trees it read, against one budget.
#include "io/UnreadContent.h"

#include "io/UnreadContentLayout.h"
#include "platform/core/PropertiesKeptJson.h"
#include "platform/core/PropertiesMemory.h"

#include <set>
#include <string_view>

namespace Revududu::ASCRevududuFileUtils::detail
{
namespace
{
using namespace PropertiesMemory;
namespace KeptJson = PropertiesIO::KeptJson;

/// A part's name in the list of parts kept, as UnreadContentLayout.h names it: `words` bytes of
/// its own ("member \"\"" 9), a name, and the place it is of (" of \"Meshes/m\"") when not the
/// level's own.
std::size_t partBytes(std::size_t words, std::size_t nameLength, std::size_t placeLength)
{
    return element(sizeof(std::string)) + text(words + nameLength + (placeLength > 0 ? placeLength + 6 : 0));
}

/// A group kept whole: its copy; the tree that holds it among the kept groups, with its place
/// among them and in their index (all of one name), and the attribute naming the group that
/// followed it; its place in the list of those waiting for that name; and its part.
std::size_t keptGroupBytes(const Properties& group, std::size_t pathLength)
{
    const std::size_t nameLength = group.name().size();
    const std::size_t copy = block(sizeof(Properties)) + text(nameLength) + of(group);
    const std::size_t holder = block(sizeof(Properties)) + 2 * element(sizeof(Properties*)) +
                               block(sizeof(Properties*)) + block(sizeof(Properties::Attribute)) + text(nameLength);
    return copy + holder + element(sizeof(Properties*)) +
           partBytes(std::string_view("group \"\"").size(), nameLength, pathLength);
}

/// As collectLevel() goes: whether it keeps anything of the level is set in `keeps`.
std::size_t levelBytes(const Properties& level, const UnreadSchema& schema, std::size_t pathLength, bool& keeps)
{
    const KnownNames known = schema.known(level);
    std::size_t bytes = 0;
    if (!level.attributes().empty())
    {
        keeps = true;
        bytes += partBytes(std::string_view("attributes of its sub-tree").size(), 0, pathLength);
        for (const Properties::Attribute& a : level.attributes())
            bytes += attribute(a.name.size(), a.value.size());
    }
    // Each parameter kept is copied into a tree of kept ones, picked by its name; it is a part,
    // or a part per member when it keeps a JSON object's members.
    std::size_t parts = 0;
    bytes += ofParametersAdded(level, [&](const std::string& name) {
        const bool unread = !known.parameter(name);
        if (!unread && level.paramAttributes(name).empty())
            return false;
        keeps = true;
        parts += text(name.size());
        if (unread && KeptJson::isMarker(level, name))
        {
            // Those of "@meta" are of its place.
            const std::size_t place = name == KeptJson::metaName ? pathLength + (pathLength > 0) + 5 : pathLength;
            KeptJson::forEachMember(level, name, [&](std::string_view member, std::string_view) {
                parts += partBytes(std::string_view("member \"\"").size(), member.size(), place);
            });
        }
        else
            parts += partBytes(std::string_view(unread ? "parameter \"\"" : "attributes of parameter \"\"").size(),
                               name.size(), pathLength);
        return true;
    });
    bytes += parts;
    const std::vector<Properties*> groups = level.subPropertiesList();
    bytes += block(groups.size() * sizeof(Properties*));
    // The names seen, a node each; only the first group of a name is read.
    std::set<std::string_view> seen;
    for (const Properties* group : groups)
    {
        const std::string& name = group->name();
        const bool first = seen.insert(name).second;
        if (first)
            bytes += block(4 * sizeof(void*) + sizeof(std::string)) + text(name.size());
        const std::optional<const UnreadSchema*> inner = first ? known.group(name) : std::nullopt;
        if (!inner)
        {
            keeps = true;
            bytes += keptGroupBytes(*group, pathLength);
            continue;
        }
        if (!*inner)
            continue;
        const std::size_t innerPathLength = pathLength + 1 + name.size();
        bool keepsInside = false;
        const std::size_t inside = levelBytes(*group, **inner, innerPathLength, keepsInside);
        // Its path while it is read; what it keeps, named, among the trees kept inside.
        bytes += inside + text(innerPathLength);
        if (keepsInside)
        {
            keeps = true;
            bytes += subTree(name.size()) + text(name.size());
        }
    }
    // The trees that hold the parameters, the attributes of parameters, the groups and what is
    // kept inside the groups walked.
    return keeps ? bytes + 4 * subTree(32) : bytes;
}
}    // namespace

std::size_t collectUnreadBytes(const Properties& level, const UnreadSchema& schema)
{
    bool keeps = false;
    return levelBytes(level, schema, 0, keeps);
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
