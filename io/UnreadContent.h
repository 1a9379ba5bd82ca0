#pragma once

#include "platform/core/Properties.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::ASCRevududuFileUtils::detail
{
struct UnreadSchema;

/// What the reader of one level uses, by name.
struct KnownNames
{
    /// Whether the reader uses the parameter of that name.
    std::function<bool(const std::string& name)> parameter;
    /// For the group of that name: none when nothing reads it (it is kept whole), null when it
    /// is read whole, else the schema of its own level.
    std::function<std::optional<const UnreadSchema*>(const std::string& name)> group;
};

/// What the reader of one level of a sub-tree uses: the rest of the level is content a peer or
/// a newer writer put there, kept unread and written back.
struct UnreadSchema
{
    /// The names the reader uses in that level (which may depend on its lists: the entries'
    /// attribute groups).
    std::function<KnownNames(const Properties& level)> known;
};

/// Copies out of `level` what `schema` does not know: parameters nothing reads (value, default,
/// type and attributes), groups nothing reads (whole, with the name of the group that followed
/// them), the attributes of the level and of its parameters, and the same for each group the
/// schema walks into; a later group of a name the level already had is kept whole. `kept` is
/// called with each part, named after its place ("group \"a\" of \"meshes\""). The result is
/// empty when everything is known; its layout is restoreUnread()'s business.
Properties collectUnread(const Properties& level, const UnreadSchema& schema,
                         const std::function<void(const std::string& part)>& kept);

/// The parts of what collectUnread() kept, named as it named them when it kept them: the
/// level's attributes, its parameters, the attributes of its parameters and its groups, then
/// the same inside each group it walked into. Empty when it kept nothing.
std::vector<std::string> unreadParts(const Properties& kept);

/// Writes into `level`, which a writer filled, what collectUnread() kept of it: its attributes,
/// the attributes of the parameters the writer wrote too, the parameters it did not write, the
/// same in the groups of the kept names, and, with `placeGroups`, the kept groups
/// (placeUnreadGroups()).
void restoreUnread(const Properties& kept, Properties& level, bool placeGroups = true);

/// Puts the kept groups of the level back, each before the first group of the name that
/// followed it in the file, or last when the level has none of that name.
void placeUnreadGroups(const Properties& kept, Properties& level);
}    // namespace Revududu::ASCRevududuFileUtils::detail
