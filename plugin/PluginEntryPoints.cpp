// The symbols the host's plug-in loader looks for, and the library's load-time registration.

// The standard keys first: their registration must precede this unit's own file-scope objects.
#include "model/StandardKeys.h"

#include "platform/algo/PluginAutoRegistrationGuard.h"
#include "plugin/RivizedPlugin.h"

#define RIVIZED_EXPORT __attribute__((visibility("default")))

extern "C"
{
    RIVIZED_EXPORT const char* revududuPluginDescriptor =
        "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=4.5.0|buildflags=|pluginversion=";

    RIVIZED_EXPORT const char* revududuPluginId()
    {
        return RivizedPlugin::RivizedPlugin::id();
    }

    RIVIZED_EXPORT Revududu::PluginBase* revududuCreatePlugin()
    {
        return new RivizedPlugin::RivizedPlugin();
    }
}

namespace
{
const Revududu::PluginAutoRegistrationGuard autoRegistrationGuard(&RivizedPlugin::RivizedPlugin::id);
}
