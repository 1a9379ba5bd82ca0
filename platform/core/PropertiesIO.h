#pragma once

#include "platform/core/Properties.h"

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
/// None when a name or text of the tree is not valid UTF-8, which JSON cannot hold.
std::optional<std::string> toJSONString(const Properties& properties, int indent = 2);

/// Writes the tree to a file; `format` 2 is indented JSON, any other value compact JSON.
/// Returns false, with an error logged and an existing file left as it was, when the tree
/// cannot be written as JSON or the file cannot be opened.
bool saveToJSON(const Properties& properties, const std::string& path, int format = 2, const std::string& unused = "");

/// The tree read from a JSON file or text; none when it cannot be read, is not a JSON object or
/// nests objects more than 512 levels deep.
std::optional<Properties> loadFromJSON(const std::string& path);
std::optional<Properties> loadFromString(std::string_view text);
}    // namespace Revududu::PropertiesIO
