/*
 * Checks the plug-in library from the host's side, first through raw dlopen and dlsym, then
 * through PluginLoader. The library exports a descriptor string, an id function and a creation
 * function, and after loading, its id must be among the registered guards. The loader answers with
 * either a loaded plug-in or a text with the reason for refusal, so the tests check which one is
 * held before reading it.
 */
#include "platform/algo/PluginAutoRegistrationGuard.h"
#include "platform/algo/PluginLoader.h"
#include "platform/core/HostJournal.h"
#include "plugin/RivizedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>

using namespace Revududu;

// The library the host loads, opened the way the host opens it.
TEST(PluginEntryTest, ExportedSymbolsAnswerTheHost)
{
    // RTLD_NOW resolves undefined symbols during this call, so a missing function gives a null
    // handle here instead of failing on first use.
    void* library = dlopen(RIVIZED_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // This symbol is a variable, so dlsym gives the address of the pointer and reading the text
    // takes one more dereference; the other two are functions.
    auto* descriptor = static_cast<const char**>(dlsym(library, "revududuPluginDescriptor"));
    auto* id = reinterpret_cast<const char* (*)()>(dlsym(library, "revududuPluginId"));
    auto* create = reinterpret_cast<PluginBase* (*)()>(dlsym(library, "revududuCreatePlugin"));
    ASSERT_TRUE(descriptor && id && create);

    EXPECT_STREQ(*descriptor, "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=4.5.0|buildflags=|pluginversion=");
    // 35 characters of magic, 18 for the host version field, 12 for the build flags and 15 for the
    // plug-in version, separators included.
    EXPECT_EQ(std::strlen(*descriptor), 80u);
    EXPECT_STREQ(id(), "Revududu.Rivized");
    EXPECT_STREQ(RivizedPlugin::RivizedPlugin::id(), "Revududu.Rivized");

    std::unique_ptr<PluginBase> plugin(create());
    ASSERT_NE(dynamic_cast<RivizedPlugin::RivizedPlugin*>(plugin.get()), nullptr)
        << "the library loaded by the host is the one linked here, not a second copy";
    EXPECT_EQ(plugin->description(), "Plugin for working structured representations of anatomical structures.");
    EXPECT_EQ(plugin->description().size(), 71u);
    EXPECT_FALSE(plugin->author().empty());
    EXPECT_TRUE(plugin->dependencies().empty());
    EXPECT_EQ(plugin->init(), 0);
    dlclose(library);
}

TEST(PluginEntryTest, LoadingTheLibraryRegistersItsGuard)
{
    auto loaded = PluginLoader::load(RIVIZED_PLUGIN_LIBRARY);
    // The message is built only on failure, when the variant does hold the text; otherwise
    // std::get would throw.
    ASSERT_TRUE(std::holds_alternative<PluginLoader::LoadedPlugin>(loaded)) << std::get<std::string>(loaded);
    EXPECT_EQ(std::get<PluginLoader::LoadedPlugin>(loaded).id, "Revududu.Rivized");
    auto ids = PluginAutoRegistrationGuard::loadedPlugins();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Revududu.Rivized"), ids.end());
}

TEST(PluginEntryTest, LoaderRefusesWhatIsNotAPluginForThisHost)
{
    struct Case
    {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {RIVIZED_FAKE_WrongMagic, "does not start with __REVUDUDU_PLUGIN_V2_MAGIC_STRING__"},
        {RIVIZED_FAKE_WrongHostVersion, "built for host version 3.2.1, this host is version 4.5.0"},
        {RIVIZED_FAKE_NoEntryPoints, "has no revududuPluginDescriptor"},
        {"/nonexistent/libNothing.so", "no such file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        auto loaded = PluginLoader::load(c.path);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
        EXPECT_NE(std::get<std::string>(loaded).find(c.reason), std::string::npos) << std::get<std::string>(loaded);
    }
}

TEST(PluginEntryTest, DescriptorFieldsAreFoundByKey)
{
    const std::string d = "__REVUDUDU_PLUGIN_V2_MAGIC_STRING__|hostversion=4.5.0|buildflags=|pluginversion=";
    EXPECT_EQ(PluginLoader::descriptorField(d, "hostversion"), "4.5.0");
    EXPECT_EQ(PluginLoader::descriptorField(d, "buildflags"), "");
    EXPECT_EQ(PluginLoader::descriptorField(d, "pluginversion"), "");
    // A key must match whole: "host" only begins "hostversion", so it counts as absent and gives
    // nullopt, unlike a present field with an empty value.
    EXPECT_EQ(PluginLoader::descriptorField(d, "host"), std::nullopt);
}
