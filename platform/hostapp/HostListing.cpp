/*
 * Sorts the host journal's entries from a start index on into three groups by registry name and
 * prints each group under a heading with its count. The display handlers, data components and
 * algorithms follow; these come from the live factories and not from the journal, so the start
 * index narrows the first three sections only. Headings go straight to printf, while each name
 * passes through writeOutput and is made printable there. Both write to stdout, which keeps a
 * heading above its entries.
 */
#include "platform/hostapp/HostListing.h"

#include "platform/algo/DataDisplayHandler.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/core/HostJournal.h"
#include "platform/core/String.h"
#include "platform/data/DataComponentBase.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/display/DisplayHost.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Revududu
{
namespace
{
/// Every registered display handler, as a display of the host makes them: one per identifier.
void listDisplayHandlers()
{
    const std::vector<std::string> ids = DataDisplayHandlerFactory::ids();
    // The handlers are read by reference from this display, so it has to stay alive until the loop
    // below is done.
    const GUI::DisplayHost display;
    const auto& handlers = display.handlers();
    std::printf("Display handlers (%zu):\n", ids.size());
    for (const std::string& id : ids)
    {
        // The heading counts registered ids, not handlers made: an id without a handler in the
        // display still gets its line, with a note.
        const bool made = std::any_of(handlers.begin(), handlers.end(),
                                      [&id](const GUI::DisplayHost::Handler& h) { return h.id == id; });
        writeOutput("  " + id + (made ? "" : " (its creator made no handler)"));
    }
}

/// Every registered data component, each made once to see that its creator works.
void listDataComponents()
{
    const DataComponentFactory& factory = DataComponentFactory::get();
    const std::vector<std::string> ids = factory.ids();
    std::printf("Data components (%zu):\n", ids.size());
    for (const std::string& id : ids)
    {
        const std::unique_ptr<DataComponentBase> component = factory.create(id);
        // A creator can fail in two ways: it returns null, or its component reports another id. An
        // id "A" whose component says "B" is listed as A (its creator made "B").
        if (!component)
            writeOutput("  " + id + " (its creator made no component)");
        else if (component->id() != id)
            writeOutput("  " + id + " (its creator made \"" + component->id() + "\")");
        else
            writeOutput("  " + id);
    }
}

// The plug-in's own structure registry records the types it accepts under this name, and its
// registration-method factory each method it offers under the other.
constexpr const char* structureTypeJournal = "AnatomicalStructureType";
constexpr const char* registrationMethodJournal = "RegistrationMethod";

}    // namespace

void listRegistrations(std::size_t journalStart)
{
    const auto all = HostJournal::entries();
    std::vector<HostJournal::Entry> hostEntries;
    std::vector<HostJournal::Entry> structureTypes;
    std::vector<HostJournal::Entry> registrationMethods;
    // A start at or beyond the end of the journal leaves all three groups empty, and their
    // headings then show 0.
    for (std::size_t i = journalStart; i < all.size(); ++i)
    {
        if (all[i].registry == structureTypeJournal)
            structureTypes.push_back(all[i]);
        else if (all[i].registry == registrationMethodJournal)
            registrationMethods.push_back(all[i]);
        else
            hostEntries.push_back(all[i]);
    }

    std::printf("Registrations (%zu):\n", hostEntries.size());
    for (const auto& entry : hostEntries)
        writeOutput(fmt::format("  {:<28} {}", entry.registry, entry.identifier));

    std::printf("Structure types (%zu):\n", structureTypes.size());
    for (const auto& entry : structureTypes)
        writeOutput("  " + entry.identifier);

    // A method registered again under its identifier replaces the earlier one, in its place.
    std::vector<HostJournal::Entry> methods;
    for (const auto& entry : registrationMethods)
    {
        // The linear search keeps the order of first registration. The identifiers A, B, A give
        // two lines, A with the data of its second entry and then B.
        auto same = std::find_if(methods.begin(), methods.end(),
                                 [&entry](const auto& listed) { return listed.identifier == entry.identifier; });
        if (same == methods.end())
            methods.push_back(entry);
        else
            *same = entry;
    }
    std::printf("Registration methods (%zu):\n", methods.size());
    for (const auto& entry : methods)
        writeOutput(fmt::format("  {:<44} {}", entry.identifier, entry.name));

    listDisplayHandlers();
    listDataComponents();

    // The host's own readers and writers are not the plug-in's.
    std::vector<const AlgorithmFactory::Descriptor*> algorithms;
    // The descriptors are borrowed from their factories, not copied. They are gathered before
    // printing because the heading needs their number first.
    for (const AlgorithmFactory* factory : FactoryRegistry::get().algorithmFactories())
        if (!dynamic_cast<const HostAlgorithmFactory*>(factory))
            for (const auto* descriptor : factory->algorithmDescriptors())
                algorithms.push_back(descriptor);
    std::printf("Algorithms (%zu):\n", algorithms.size());
    // The identifier is padded to 44 characters so that the names line up; a longer one is not cut
    // but pushes its name to the right.
    for (const auto* descriptor : algorithms)
        writeOutput(fmt::format("  {:<44} {}", descriptor->identifier, descriptor->name));
}

void writeOutput(const std::string& line)
{
    // The text is an argument and not the format string, so a percent sign in a plug-in's name is
    // printed as it is.
    std::printf("%s\n", String::printableLine(line).c_str());
}

void writeOutput(const std::vector<std::string>& lines)
{
    // The lambda selects the overload for one line; the bare name writeOutput would be ambiguous
    // as an argument here.
    std::for_each(lines.begin(), lines.end(), [](const std::string& line) { writeOutput(line); });
}
}    // namespace Revududu
