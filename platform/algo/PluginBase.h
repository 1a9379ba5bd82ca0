#pragma once

#include <string>
#include <vector>

namespace Revududu
{
class ApplicationController;

/// What the host asks of every plug-in object.
class PluginBase
{
public:
    virtual ~PluginBase() = default;
    virtual std::string author() const = 0;
    virtual std::string description() const = 0;
    /// Identifiers of plug-ins that must be loaded first.
    virtual std::vector<std::string> dependencies() const { return {}; }
    /// Performs the plug-in's registrations; 0 on success.
    virtual int init() = 0;
    virtual void setApplicationController(ApplicationController&) {}
};
}    // namespace Revududu
