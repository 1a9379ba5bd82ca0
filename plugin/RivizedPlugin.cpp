#include "plugin/RivizedPlugin.h"

namespace RivizedPlugin
{
RivizedPlugin::RivizedPlugin() = default;

RivizedPlugin::~RivizedPlugin() = default;

const char* RivizedPlugin::id()
{
    return "Revududu.Rivized";
}

std::string RivizedPlugin::author() const
{
    return RIVIZED_AUTHOR;
}

std::string RivizedPlugin::description() const
{
    return "Plugin for working structured representations of anatomical structures.";
}

int RivizedPlugin::init()
{
    return 0;
}
}    // namespace RivizedPlugin
