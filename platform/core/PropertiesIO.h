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
/// duplicates kept).
///
/// Reading also takes JSON written by other tools: numbers and flags become texts, objects
/// become sub-trees and arrays of objects several sub-trees of the same name.
std::string toJSONString(const Properties& properties, int indent = 2);

/// Writes the tree to a file; `format` 2 is indented JSON, any other value compact JSON.
/// Returns false when the file cannot be written.
bool saveToJSON(const Properties& properties, const std::string& path, int format = 2, const std::string& unused = "");

/// The tree read from a JSON file or text; none when it cannot be read or is not a JSON object.
std::optional<Properties> loadFromJSON(const std::string& path);
std::optional<Properties> loadFromString(std::string_view text);
}    // namespace Revududu::PropertiesIO
