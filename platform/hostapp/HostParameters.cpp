/*
 * Flattens an object's tree of parameters into a list of full names and uses that one list both to
 * check settings and to write the help. A name offered in the help is therefore one that a setting
 * can use. Nothing is changed here: a setting is only tested against its parameter. The list
 * points at the object's own parameters, so the object has to outlive it.
 */
#include "platform/hostapp/HostParameters.h"

#include "platform/core/Configurable.h"
#include "platform/core/ParameterBase.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu
{
namespace
{
// Walks depth first and extends the prefix at each group: "size" in group "filter" becomes
// "filter/size". A group gets no entry itself, nor does a parameter that describes no accepted
// values.
void collect(const Configurable& object, const std::string& prefix, std::vector<NamedParameter>& into)
{
    for (const ParameterBase* parameter : object.parameters())
    {
        if (const Configurable* group = parameter->group())
            collect(*group, prefix + parameter->name() + "/", into);
        else if (!parameter->acceptedValues().empty())
            into.push_back({prefix + parameter->name(), parameter});
    }
}

bool answersTo(const NamedParameter& named, const std::string& name)
{
    if (named.name == name)
        return true;
    // An older name replaces the last part of the full name.
    const std::size_t slash = named.name.rfind('/');
    // The prefix keeps its slash. If "filter/size" has the older name "width", it also answers to
    // "filter/width", but not to "width" alone.
    const std::string prefix = slash == std::string::npos ? std::string() : named.name.substr(0, slash + 1);
    const std::vector<std::string>& older = named.parameter->deprecatedNames();
    return std::any_of(older.begin(), older.end(), [&](const std::string& old) { return prefix + old == name; });
}
}    // namespace

std::vector<NamedParameter> settableParameters(const Configurable& object)
{
    std::vector<NamedParameter> parameters;
    collect(object, "", parameters);
    return parameters;
}

std::optional<std::string> settingRefusal(const Configurable& object, const Setting& setting)
{
    const std::vector<NamedParameter> parameters = settableParameters(object);
    // The first match in list order decides, whether it matched by its current or an older name.
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [&](const NamedParameter& named) { return answersTo(named, setting.name); });
    if (found == parameters.end())
    {
        std::vector<std::string> names;
        for (const NamedParameter& named : parameters)
            names.push_back(named.name);
        return names.empty() ? fmt::format("there is no parameter \"{}\": the algorithm has none", setting.name)
                             : fmt::format("there is no parameter \"{}\"; the algorithm has {}", setting.name,
                                           String::join(names, ", "));
    }
    if (found->parameter->accepts(setting.value))
        return std::nullopt;
    return fmt::format("\"{}\" takes {}, not \"{}\"", setting.name, found->parameter->acceptedValues(), setting.value);
}

std::vector<std::string> parameterHelp(const Configurable& object)
{
    std::vector<std::string> lines;
    for (const NamedParameter& named : settableParameters(object))
    {
        // The reference stays valid because nothing is added to the vector before the default has
        // been appended to this line.
        std::string& line = lines.emplace_back(fmt::format("  {}: {}", named.name, named.parameter->acceptedValues()));
        if (const std::optional<std::string> fallback = named.parameter->defaultText())
            line += fmt::format("; default {}", *fallback);
    }
    return lines;
}
}    // namespace Revududu
