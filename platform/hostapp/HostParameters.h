#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class Configurable;
class ParameterBase;

/// One `--set <name>=<value>` of the command line.
struct Setting
{
    std::string name;
    std::string value;
};

/// A parameter as a user names it on the command line: "name" for the object's own, and
/// "group/name" for a parameter of one of its sub-properties.
struct NamedParameter
{
    std::string name;
    const ParameterBase* parameter;
};

/// Every parameter of the object that takes a value, in registration order, sub-properties'
/// parameters in the place of their group.
std::vector<NamedParameter> settableParameters(const Configurable& object);

/// Why the object does not take the setting, in one line naming the parameter and what it
/// takes (or the names it has, when it has none of that name or older name); none when it does.
std::optional<std::string> settingRefusal(const Configurable& object, const Setting& setting);

/// The object's parameters, a line each: name, what it takes (its kind, and its range or
/// allowed values), and its default; generated from the parameters themselves.
std::vector<std::string> parameterHelp(const Configurable& object);
}    // namespace Revududu
