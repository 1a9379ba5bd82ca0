#pragma once

#include <string>

/// The layout of what collectUnread() keeps of a level, and the names of its parts as the open's
/// warnings and an export's give them, for the files that keep, restore and join it.
namespace Revududu::ASCRevududuFileUtils::detail
{
// The kept tree of a level: the level's own attributes on the tree itself, and these groups.
inline constexpr const char* keptParameters = "parameters";
inline constexpr const char* keptParameterAttributes = "parameterAttributes";
/// One group per kept group, holding it; the attribute "before" names the group that followed it.
inline constexpr const char* keptGroups = "groups";
inline constexpr const char* followedBy = "before";
/// One kept tree per walked group, under that group's name.
inline constexpr const char* keptInside = "inside";

/// " of \"<path>\"", or "" for the level itself.
std::string placeOf(const std::string& path);
std::string levelAttributesPart(const std::string& path);
std::string parameterPart(const std::string& name, const std::string& path);
std::string parameterAttributesPart(const std::string& name, const std::string& path);
std::string groupPart(const std::string& name, const std::string& path);
/// A member of a JSON object kept as it was (PropertiesKeptJson.h).
std::string memberPart(const std::string& name, const std::string& path);
/// The path of a group within the level at `path`.
std::string innerPath(const std::string& path, const std::string& group);
}    // namespace Revududu::ASCRevududuFileUtils::detail
