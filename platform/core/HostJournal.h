#pragma once

#include <string>
#include <vector>

namespace Revududu::HostJournal
{
/// One thing handed to the host: what kind of registration, its identifier and, where the
/// registry has one, its display name.
struct Entry
{
    std::string registry;
    std::string identifier;
    std::string name = {};

    bool operator==(const Entry&) const = default;
};

/// Every host registry records what it receives here, in order, so that the host application
/// (and tests) can list what a plug-in registered. A plug-in's own registries may record here
/// too, so that the host application can list them without linking the plug-in: the structure
/// registry records each structure type it accepts under "AnatomicalStructureType", the
/// registration-method factory each method under "RegistrationMethod" with its name.
void record(std::string registry, std::string identifier, std::string name = {});
std::vector<Entry> entries();
void clear();
}    // namespace Revududu::HostJournal
