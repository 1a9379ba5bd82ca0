#pragma once

#include "platform/core/Properties.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The members of JSON objects that a reader of a layout of its own keeps as they are
/// (PropertiesIO::MemberSchema), as a property tree holds them, so that the JSON writer writes
/// them back, and container files keep them, unchanged: a level's members kept, and the entries
/// of its "@meta" kept, each in a parameter of the level (membersName, metaName) listing name and
/// JSON text by turns; an item of "@children" kept whole, as a sub-tree holding its JSON text in
/// the parameter itemName alone. Each such parameter has the type PropertiesDetail::KeptJson,
/// which no JSON text gives a parameter. The writer writes kept members after the level's own
/// (its "@name", "@attributes", parameters, "@meta" and "@children"), in the order kept, and a
/// kept item where its sub-tree stands among the others.
namespace Revududu::PropertiesIO::KeptJson
{
constexpr std::string_view membersName = "@kept members";
constexpr std::string_view metaName = "@kept meta";
constexpr std::string_view itemName = "@kept item";

/// One member kept: its name and its value's JSON text.
struct Member
{
    std::string name;
    std::string value;

    bool operator==(const Member&) const = default;
};

/// Whether the level's parameter of that name is one of those that hold kept JSON.
bool isMarker(const Properties& level, std::string_view name);
/// The members kept under `marker` (membersName or metaName), in order; empty when none.
std::vector<Member> members(const Properties& level, std::string_view marker);
/// Visits the names and JSON texts of those members in order, without copying them.
void forEachMember(const Properties& level, std::string_view marker,
                   const std::function<void(std::string_view name, std::string_view value)>& visit);
/// Keeps `members` under `marker`, or removes the marker when there are none.
void setMembers(Properties& level, std::string_view marker, const std::vector<Member>& members);
/// The JSON text of a kept item, or null when the tree is none.
const std::string* item(const Properties& tree);
Properties keptItem(std::string name, std::string json);

/// Why the writer cannot write a kept value where `nesting` levels of arrays and objects are
/// left below JsonReader::maximumNesting (an item of "@children" also when it is no object), in
/// one line; none when it can.
std::optional<std::string> unwritableValue(std::string_view json, int nesting, bool item);

/// The members kept under `marker` in the level that the writer writes, and why each other one
/// is not written: a name the level writes itself (a parameter, "@name", "@children", or for
/// the entries of "@meta", a parameter's own entry), or that an earlier kept member has, or that
/// is not UTF-8, or a value that unwritableValue() refuses.
struct Writable
{
    std::vector<Member> written;
    /// The name of each member not written, with why.
    std::vector<std::pair<std::string, std::string>> refused;
};
Writable writable(const Properties& level, std::string_view marker, int nesting);

/// Takes out of the tree and its sub-trees the kept JSON the writer would refuse, calling
/// `dropped` with the path of its object (the names of the sub-trees from the tree, joined by
/// "/", and "@meta" for an entry of it), the part ("member \"a\"", "group \"g\"") and why.
void dropUnwritable(Properties& tree,
                    const std::function<void(const std::string& path, const std::string& part, const std::string& why)>&
                        dropped);
}    // namespace Revududu::PropertiesIO::KeptJson
