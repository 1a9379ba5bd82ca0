#pragma once

#include <string>

namespace Revududu::PropertiesDetail
{
/// How a user interface should edit a parameter. Only the property editor reads it, but for
/// KeptJson, which the JSON writer reads.
enum ParamType : unsigned
{
    NoType = 0,
    Flag = 2,           ///< a check box
    Number = 4,         ///< a number with a slider
    Color = 7,          ///< an RGBA colour
    Enumeration = 8,    ///< one of the texts of the "values" attribute, stored as its index
    Choice = 9,         ///< one of the texts of the "values" attribute, stored as text
    Path = 10,          ///< a file or folder path
    /// JSON that a reader kept as it was, for the JSON writer to write back so
    /// (PropertiesKeptJson.h); far from the codes an editor knows.
    KeptJson = 0x4A534F4E,
};

/// One (name, text) hint attached to a parameter or a tree: "label", "min", "values", ...
struct Attribute
{
    std::string name;
    std::string value;

    bool operator==(const Attribute&) const = default;
};
}    // namespace Revududu::PropertiesDetail
