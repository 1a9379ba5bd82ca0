/*
 * Stores selectors in property trees as text: writing passes on the selector's cached text,
 * reading fetches the text and lets the selector parse it.
 */
#include "style/Selector.h"

namespace Revududu
{
template <>
bool Properties::param<RivizedPlugin::Selector>(std::string_view name, RivizedPlugin::Selector& out) const
{
    std::string text;
    if (!param(name, text))
        return false;
    return out.configureFromString(text);
}

template <>
void Properties::setParam<RivizedPlugin::Selector>(std::string_view name, const RivizedPlugin::Selector& value)
{
    setParam(name, value.str());
}

template <>
void Properties::setParam<RivizedPlugin::Selector>(std::string_view name, const RivizedPlugin::Selector& value,
                                                   const RivizedPlugin::Selector& defaultValue)
{
    // Value and default are both passed in canonical form, so differences in spelling do not reach
    // the text overload.
    setParam(name, value.str(), defaultValue.str());
}
}    // namespace Revududu
