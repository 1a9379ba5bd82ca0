// rivized-host: a stand-in for the host application. It loads a plug-in library as the host
// does (descriptor, identifier, creation, initialisation), reports what the plug-in registered
// with the host and the structure types it registered with its own registry, and lists the
// algorithms its factories offer. With --run it opens data files through the
// registered loaders and runs one algorithm on them, as a user picking it from a menu would.

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/PluginLoader.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/HostJournal.h"
#include "platform/hostapp/HostRun.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace
{
void printUsage()
{
    std::printf("usage: rivized-host [--plugin <library>] [--run <identifier> <data files...>]\n"
                "Loads the plug-in (by default the one built with this host), initialises it and\n"
                "lists what it registered with the host. With --run, opens the data files with\n"
                "the registered loaders and runs the algorithm of that identifier on them.\n");
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "rivized-host: %s\n", message.c_str());
    return 2;
}

struct Options
{
    std::string pluginPath = RIVIZED_DEFAULT_PLUGIN;
    std::optional<std::string> runIdentifier;
    std::vector<std::string> dataFiles;
};

/// The options, or the exit code when there is nothing more to do.
std::variant<Options, int> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
            options.pluginPath = argv[++i];
        else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc)
        {
            options.runIdentifier = argv[++i];
            options.dataFiles.assign(argv + i + 1, argv + argc);
            break;
        }
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            printUsage();
            return 0;
        }
        else
        {
            printUsage();
            return fail(std::string("unknown argument ") + argv[i]);
        }
    }
    return options;
}

// The plug-in's own structure registry records the types it accepts under this name.
constexpr const char* structureTypeJournal = "AnatomicalStructureType";

void listRegistrations(std::size_t journalStart)
{
    const auto all = Revududu::HostJournal::entries();
    std::vector<Revududu::HostJournal::Entry> hostEntries;
    std::vector<Revududu::HostJournal::Entry> structureTypes;
    for (std::size_t i = journalStart; i < all.size(); ++i)
        (all[i].registry == structureTypeJournal ? structureTypes : hostEntries).push_back(all[i]);

    std::printf("Registrations (%zu):\n", hostEntries.size());
    for (const auto& entry : hostEntries)
        std::printf("  %-28s %s\n", entry.registry.c_str(), entry.identifier.c_str());

    std::printf("Structure types (%zu):\n", structureTypes.size());
    for (const auto& entry : structureTypes)
        std::printf("  %s\n", entry.identifier.c_str());

    auto algorithms = Revududu::FactoryRegistry::get().algorithmDescriptors();
    std::printf("Algorithms (%zu):\n", algorithms.size());
    for (const auto* descriptor : algorithms)
        std::printf("  %-44s %s\n", descriptor->identifier.c_str(), descriptor->name.c_str());
}

int runPlugin(const Options& options)
{
    auto loaded = Revududu::PluginLoader::load(options.pluginPath);
    if (auto* error = std::get_if<std::string>(&loaded))
        return fail(*error);
    const auto& plugin = std::get<Revududu::PluginLoader::LoadedPlugin>(loaded);

    std::unique_ptr<Revududu::PluginBase> object(plugin.create());
    if (!object)
        return fail("the plug-in " + plugin.id + " created no plug-in object");
    std::printf("Plug-in %s\n  library: %s\n  author: %s\n  description: %s\n", plugin.id.c_str(), plugin.path.c_str(),
                object->author().c_str(), object->description().c_str());

    const std::size_t before = Revududu::HostJournal::entries().size();
    if (int result = object->init(); result != 0)
        return fail("initialisation of " + plugin.id + " failed with " + std::to_string(result));
    listRegistrations(before);

    if (!options.runIdentifier)
        return 0;
    Revududu::HostRun run;
    if (std::optional<std::string> error = run.open(options.dataFiles))
        return fail(*error);
    if (std::optional<std::string> error = run.runAlgorithm(*options.runIdentifier))
        return fail(*error);
    std::printf("%s", run.report().c_str());
    return run.succeeded() ? 0 : 1;
}
}    // namespace

int main(int argc, char** argv)
{
    auto parsed = parse(argc, argv);
    if (int* exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    const int result = runPlugin(std::get<Options>(parsed));
    // Objects the plug-in handed over go before the process exits, as when a host shuts down;
    // the plug-in object and everything it created are gone by now.
    Revududu::FactoryRegistry::get().clear();
    Revududu::RevududuFile::clearPlugins();
    return result;
}
