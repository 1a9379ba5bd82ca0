#pragma once

#include "platform/algo/RevududuLibPlugin.h"

#include <string>

namespace RivizedPlugin
{
/// The plug-in object the host creates after loading the library. init() performs every
/// registration through which the host and the plug-in's own registries learn of what the
/// plug-in offers; nothing is reachable before it runs.
class RivizedPlugin : public Revududu::RevududuLibPlugin
{
public:
    RivizedPlugin();
    ~RivizedPlugin() override;

    /// "Revududu.Rivized"; usable before any plug-in object exists.
    static const char* id();

    std::string author() const override;
    std::string description() const override;
    /// Performs the start-up registrations; always returns 0 (registries report refusals
    /// through their own log messages).
    int init() override;
};
}    // namespace RivizedPlugin
