#pragma once

#include "platform/core/Expected.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesReadBudget.h"

#include <optional>
#include <string>
#include <string_view>

namespace Revududu::PropertiesIO
{
/// JSON form of a property tree. Parameters are plain members ("version": "1.0"; a list of
/// texts is an array; no value is null), so other tools can read the files. What JSON has no
/// place for goes under members starting with "@": "@name", "@attributes", "@meta" (per
/// parameter: "default", "type", "attributes") and "@children" (the sub-trees, in order,
/// duplicates kept). A parameter whose name starts with "@" is written with a second "@" in front.
///
/// Reading also takes JSON written by other tools: numbers and flags become texts, objects
/// become sub-trees and arrays of objects several sub-trees of the same name.
///
/// None when a name or text of the tree is not valid UTF-8, which JSON cannot hold, or when
/// sub-trees nest deeper than readJSON() accepts.
std::optional<std::string> toJSONString(const Properties& properties, int indent = 2);

/// Writes the tree to a file; `format` 2 is indented JSON, any other value compact JSON.
/// Returns false, with an error logged and an existing file left as it was, when the tree
/// cannot be written as JSON or the file cannot be opened.
bool saveToJSON(const Properties& properties, const std::string& path, int format = 2, const std::string& unused = "");

/// The tree of a JSON text, or why it is refused, in one line naming the place (a JSON pointer,
/// where a sub-tree of "@children" is named by its "@name" once that is read):
/// the text is no JSON object (see JsonReader::check); "@name" is no text; "@attributes" or a
/// parameter's "attributes" is no object of texts, numbers and flags; "@children" is no array
/// of objects; "@meta" names no parameter of its tree or gives a "type" that is no 32-bit
/// unsigned number; a list holds an item that is no text, number or flag, or mixes objects with
/// other items; a parameter is named twice or with a "/" (which would address a sub-tree); or
/// sub-trees nest deeper than PropertiesBinary::maxDepth, as in container files; or the tree
/// would take more memory than the budget leaves (ReadBudget). The text is checked as JSON whole
/// before any of the tree is built; the tree is built as the text is parsed, without a parsed
/// value beside it, and an object's members cost the same in whatever order they come.
Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget);
/// Read against a budget of its own.
Utils::Expected<Properties, std::string> readJSON(std::string_view text);

/// The tree read from a JSON file or text; none, with readJSON()'s reason logged as an error,
/// when it cannot be read.
std::optional<Properties> loadFromJSON(const std::string& path);
std::optional<Properties> loadFromJSON(const std::string& path, ReadBudget& budget);
std::optional<Properties> loadFromString(std::string_view text);
}    // namespace Revududu::PropertiesIO
