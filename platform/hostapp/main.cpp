// rivized-host: a stand-in for the host application. It loads a plug-in library as the host
// does (descriptor, identifier, creation, initialisation), reports what the plug-in registered
// and deletes the plug-in object again.

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/PluginLoader.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/HostJournal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
void printUsage()
{
    std::printf("usage: rivized-host [--plugin <library>]\n"
                "Loads the plug-in (by default the one built with this host), initialises it and\n"
                "lists what it registered with the host.\n");
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "rivized-host: %s\n", message.c_str());
    return 2;
}
}    // namespace

int main(int argc, char** argv)
{
    std::string path = RIVIZED_DEFAULT_PLUGIN;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
            path = argv[++i];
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

    auto loaded = Revududu::PluginLoader::load(path);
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

    auto entries = Revududu::HostJournal::entries();
    std::printf("Registrations (%zu):\n", entries.size() - before);
    for (std::size_t i = before; i < entries.size(); ++i)
        std::printf("  %-28s %s\n", entries[i].registry.c_str(), entries[i].identifier.c_str());

    object.reset();
    // Objects the plug-in handed over go before the process exits, as when a host shuts down.
    Revududu::FactoryRegistry::get().clear();
    Revududu::RevududuFile::clearPlugins();
    return 0;
}
