#pragma once

#include "platform/core/Expected.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesReadBudget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::PropertiesIO
{
/// JSON form of a property tree. Parameters are plain members ("version": "1.0"; a list of
/// texts is an array; no value is null), so other tools can read the files. What JSON has no
/// place for goes under members starting with "@": "@name", "@attributes", "@meta" (per
/// parameter: "default", "type", "attributes") and "@children" (the sub-trees, in order,
/// duplicates kept). A parameter whose name starts with "@" is written with a second "@" in front.
///
/// Reading also takes JSON written by other tools: numbers and flags become texts, objects
/// become sub-trees and arrays of objects several sub-trees of the same name. A member given
/// more than once in its object is read as JSON readers read it: the last one given, in the place
/// of the first. A reader of files of a layout of its own reads only the members it knows
/// (MemberSchema) and keeps every other one as the JSON it is, which the writer writes back
/// (PropertiesKeptJson.h).
///
/// None when a name or text of the tree is not valid UTF-8, which JSON cannot hold, when
/// sub-trees nest deeper than readJSON() accepts, or when the tree holds kept JSON that cannot be
/// written back as it was (KeptJson::writable()).
std::optional<std::string> toJSONString(const Properties& properties, int indent = 2);

/// Writes the tree to a file; `format` 2 is indented JSON, any other value compact JSON.
/// Returns false, with an error logged and an existing file left as it was, when the tree
/// cannot be written as JSON or the file cannot be opened.
bool saveToJSON(const Properties& properties, const std::string& path, int format = 2, const std::string& unused = "");

/// Which members of each object of a JSON file of a layout of its own (the metadata of a collection
/// archive) its reader reads, and which it keeps as they are. Members it reads are read as
/// readJSON() reads them; a member it keeps costs the reader nothing but its text and is refused
/// for nothing it holds. An item of a "@children" array is a member named by its "@name" ("" when
/// it has none) whose value is an object.
class MemberSchema
{
public:
    enum class Reading
    {
        Kept,      ///< kept as the JSON it is
        Read,      ///< read as readJSON() reads it, and so what it holds
        Walked     ///< an object read as a sub-tree whose own members `inner` decides
    };
    struct Decision
    {
        Reading reading = Reading::Kept;
        const MemberSchema* inner = nullptr;
    };

    virtual ~MemberSchema() = default;
    /// How the member `name` of an object of this schema is read; `object` when its value is an
    /// object. A second object of a name read, or walked, in the same object is kept.
    virtual Decision member(std::string_view name, bool object) const = 0;
};

/// What a read of JSON takes beside its text, and gives beside its tree.
struct JsonReading
{
    /// The members of the outermost object that the reader reads; none: all of them.
    const MemberSchema* schema = nullptr;
    /// The members passed over for a later one given with the same name, named with their place
    /// ("member \"a\" (in /b) is given 2 times; the last one is read"): the first few, and how many.
    std::vector<std::string> passedOver;
    std::uint64_t passedOverCount = 0;
};

/// The tree of a JSON text, or why it is refused, in one line naming the place (a JSON pointer,
/// where a sub-tree of "@children" is named by its "@name" once that is read):
/// the text is no JSON object (see JsonReader::checkValue()); "@name" is no text; "@attributes" or a
/// parameter's "attributes" is no object of texts, numbers and flags; "@children" is no array
/// of objects; "@meta" names no parameter of its tree or gives a "type" that is no 32-bit
/// unsigned number, or the code PropertiesDetail::KeptJson, which only kept JSON bears; a list
/// holds an item that is no text, number or flag, or mixes objects with other items; a parameter
/// is named with a "/" (which would address a sub-tree); or sub-trees nest deeper than
/// PropertiesBinary::maxDepth, as in container files; or the tree would take more memory than
/// the budget leaves (ReadBudget). None of it refuses a member that `reading.schema` keeps, nor a
/// member passed over for a later one of its name. The text is checked as JSON whole, and
/// outlined (JsonOutline), before any of the tree is built; the tree is built as the text is
/// parsed, without a parsed value beside it, and an object's members cost the same in whatever
/// order they come.
Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget, JsonReading& reading);
/// What it passes over is logged as warnings in "Core.PropertiesIO" (passedOverWarnings()).
Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget);
/// Read against a budget of its own.
Utils::Expected<Properties, std::string> readJSON(std::string_view text);

/// The lines that name what a read passed over, after `source` ("<source>: member ..."): one for
/// each of the first few, and one counting the rest.
std::vector<std::string> passedOverWarnings(const JsonReading& reading, const std::string& source);

/// The tree read from a JSON file or text; none, with readJSON()'s reason logged as an error,
/// when it cannot be read. What the read passes over is logged as warnings naming the file.
std::optional<Properties> loadFromJSON(const std::string& path);
std::optional<Properties> loadFromJSON(const std::string& path, ReadBudget& budget);
std::optional<Properties> loadFromString(std::string_view text);
/// The bytes of a file, or none, with why logged as loadFromJSON() logs it.
std::optional<std::string> loadText(const std::string& path);
/// The tree of a JSON text read from `source`, or none, with why logged as loadFromJSON() logs it;
/// what it passes over is left in `reading` for the caller to name.
std::optional<Properties> loadFromText(std::string_view text, const std::string& source, ReadBudget& budget,
                                       JsonReading& reading);
}    // namespace Revududu::PropertiesIO
