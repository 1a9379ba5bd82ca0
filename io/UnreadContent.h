#pragma once

#include "platform/core/Properties.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
}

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
/// schema walks into; a later group of a name the level already had is kept whole. Each part is
/// appended to `kept` as it is kept, named after its place ("group \"a\" of \"meshes\""). The
/// result is empty when everything is known; its layout is restoreUnread()'s business.
Properties collectUnread(const Properties& level, const UnreadSchema& schema, std::vector<std::string>& kept);
/// What collectUnread() takes at most for the same level and schema, from the copies it makes to
/// the names of the parts it appends (PropertiesMemory): counted against a reader's budget before
/// it is made. Small, and no more than its lookups take, when it keeps nothing.
std::size_t collectUnreadBytes(const Properties& level, const UnreadSchema& schema);

/// The group in which a container file keeps what its collection or structure kept unread of an
/// archive's metadata (ArchiveKeptContent), in collectUnread()'s layout: its parts are named as
/// those of the level it is kept in.
constexpr const char* archiveContentGroup = "archive metadata";

/// The parts of what collectUnread() kept, named as it named them when it kept them: the
/// level's attributes, its parameters, the attributes of its parameters and its groups, then
/// the same inside each group it walked into; the members of a JSON object kept as it was
/// (PropertiesKeptJson.h), each ("member \"a\""), in place of the parameter that holds them, and
/// what a group archiveContentGroup keeps in place of the group. But for a kept group named
/// `skippedGroup`, if given. Empty when it kept nothing.
std::vector<std::string> unreadParts(const Properties& kept, const std::string* skippedGroup = nullptr);

/// Writes into `level`, which a writer filled, what collectUnread() kept of it: its attributes,
/// the attributes of the parameters the writer wrote too, the parameters it did not write, the
/// same in the groups of the kept names, and, with `placeGroups`, the kept groups
/// (placeUnreadGroups()). With `left`, what has no place there (the attributes of a parameter
/// the writer did not write, what was kept inside a group it did not write) is appended to it,
/// named as unreadParts() names it.
void restoreUnread(const Properties& kept, Properties& level, bool placeGroups = true,
                   std::vector<std::string>* left = nullptr);

/// The group of that name among those that collectUnread() kept of the level itself, or null.
const Properties* keptGroup(const Properties& kept, const std::string& name);
/// Content kept as collectUnread() keeps a group of the level: `content`, named `name`, which
/// restoreUnread() places after the level's groups.
Properties keptAsGroup(const Properties& content, const std::string& name);

/// Warns in `category` of the parts, each named after its owner (`owner` + part, "structure 0
/// (\"L1\"), " + "group \"a\""): "<part>: kept unread, and written back when saved", grouped
/// with the other parts kept unread of the file being read (GroupedWarnings): one line for each
/// of the first String::namedInLongLists, and one counting the rest ("<owner>99,995 more <rest>:
/// ...", the owner named when they all have the one).
void warnKept(const char* category, const std::string& owner, const std::vector<std::string>& parts,
              const char* rest = "parts");

/// Puts the kept groups of the level back, each before the first group of the name that
/// followed it in the file, or last when the level has none of that name.
void placeUnreadGroups(const Properties& kept, Properties& level);
}    // namespace Revududu::ASCRevududuFileUtils::detail

namespace Revududu::ASCRevududuFileUtils
{
/// What joinUnreadContent() could not carry as it was: `part`, named as the read names what it
/// keeps ("group \"a\" of \"meshes\"", "parameter \"b\""), and what became of it ("is dropped:
/// …").
using UnreadJoinReport = std::function<void(const std::string& part, const std::string& what)>;

/// What the collection keeps unread of the file it came from, as its open named it: the parts of
/// its own sub-tree, then its elements of block types no plug-in reads ("element \"a\" of block
/// type 5555"). Empty when it keeps nothing.
std::vector<std::string> collectionUnreadParts(const AnatomicalStructureCollection& collection);

/// The collection's elements of block types no plug-in reads, named as collectionUnreadParts()
/// names them.
std::vector<std::string> unreadElementParts(const AnatomicalStructureCollection& collection);

/// What the collection and its structures keep unread of the file they came from, each part
/// named after its owner, whatever holds the collection: "collection \"Spine\": " and the
/// collection's parts (collectionUnreadParts()), then "structure \"L1\" of collection
/// \"Spine\": " and each part of a structure. Equal names, the same content: a copy of the
/// collection names it alike. Empty when they keep nothing.
std::vector<std::string> keptUnreadParts(const AnatomicalStructureCollection& collection);

/// For a structure made by joining others into it: adds what `from` keeps unread to what `into`
/// keeps, so that a save of `into` writes both back. Kept groups go after those `into` keeps,
/// each before the group that followed it in its file; one whose name `into` already keeps is
/// kept too and reported, as a reader of that name finds the other first. Parameters and
/// attributes of a name `into` lacks are added; of a name it keeps with another value, `into`'s
/// stays and `from`'s is reported as dropped; so are the members of a JSON object kept as it
/// was. What `from` keeps inside a deformation that `into` does not hold has no place to go back
/// to and is reported as dropped. What was kept of an archive's metadata is joined alike, and
/// kept as a container file keeps it (detail::archiveContentGroup) beside what was kept of one.
void joinUnreadContent(AnatomicalStructure& into, const AnatomicalStructure& from, const UnreadJoinReport& report);
}    // namespace Revududu::ASCRevududuFileUtils
