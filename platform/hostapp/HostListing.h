#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Revududu
{
/// Lists on standard output what the plug-in registered since the host journal held
/// `journalStart` entries: its registrations with the host, the structure types and
/// registration methods it registered with its own registries, the display handlers and data
/// components the host can make from the registered creators, and the plug-in's algorithms.
void listRegistrations(std::size_t journalStart);

/// Writes the line on standard output as a terminal shows it whole (String::printableLine()).
void writeOutput(const std::string& line);
void writeOutput(const std::vector<std::string>& lines);
}    // namespace Revududu
