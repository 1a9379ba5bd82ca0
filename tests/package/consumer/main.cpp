// A library outside this project, using the plug-in's exported classes and the platform.

#include "platform/core/HostJournal.h"
#include "plugin/RivizedPlugin.h"

#include <cstdio>

int main()
{
    RivizedPlugin::RivizedPlugin plugin;
    if (plugin.init() != 0)
        return 1;
    std::printf("%s initialised: %zu registrations\n", RivizedPlugin::RivizedPlugin::id(),
                Revududu::HostJournal::entries().size());
    return 0;
}
