/*
 * Checks what the plug-in object does to the host when it is initialised, initialised again and
 * destroyed. The host journal gives the order of registrations, while the resource and factory
 * registries show what is in place afterwards. Two lifetimes matter: the shader repository belongs
 * to the plug-in object and goes with it, whereas the structure types sit in a process-wide
 * registry and stay. Tests that read the journal therefore clear it first, and one test allows for
 * structure types that an earlier test has already registered.
 */
#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureFactory.h"
#include "model/GenericASC.h"
#include "platform/algo/FactoryRegistry.h"
#include "platform/core/HostJournal.h"
#include "platform/core/Resource.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/DataComponentFactory.h"
#include "plugin/ASCDataAnnotationFactory.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "plugin/RivizedControllerFactory.h"
#include "plugin/RivizedPluginFactory.h"
#include "plugin/RivizedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Revududu;

namespace
{
struct ShaderRepositoryLifecycle : ::testing::Test
{
    // Runs before each test body, so the counts start from zero whatever ran earlier in the
    // process.
    ShaderRepositoryLifecycle() { HostJournal::clear(); }

    // Both fields must match in full, so asking for "ResourceRepository" does not count the
    // "ResourceRepositoryRemoved" entries.
    static long count(const std::string& registry)
    {
        const auto entries = HostJournal::entries();
        return std::count_if(entries.begin(), entries.end(), [&](const HostJournal::Entry& e) {
            return e.registry == registry && e.identifier == "RevududuRivizedPluginShadersRepository";
        });
    }
};
}    // namespace

TEST_F(ShaderRepositoryLifecycle, InitAnnouncesTheRepositoryOnceAndDeletionWithdrawsIt)
{
    auto plugin = std::make_unique<RivizedPlugin::RivizedPlugin>();
    // The repository comes into being in init, not in the constructor.
    EXPECT_EQ(plugin->shaderRepository(), nullptr);
    EXPECT_EQ(plugin->init(), 0);

    const Resource::Repository* held = plugin->shaderRepository();
    ASSERT_NE(held, nullptr);
    // The plug-in hands out a const pointer while the registry lists non-const ones. The cast only
    // makes the two comparable; nothing is modified. Comparing whole lists also proves that no
    // other repository is registered.
    EXPECT_EQ(Resource::repositories(), std::vector<Resource::Repository*>{const_cast<Resource::Repository*>(held)});
    EXPECT_EQ(count("ResourceRepository"), 1);
    ASSERT_TRUE(Resource::query("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"));

    // From here on held points to a destroyed object and must not be used.
    plugin.reset();
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 1);
    EXPECT_TRUE(Resource::repositories().empty());
    EXPECT_EQ(Resource::query("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), std::nullopt);
}

TEST_F(ShaderRepositoryLifecycle, AnObjectNeverInitialisedWithdrawsNothing)
{
    // Built and destroyed in one statement, without init.
    std::make_unique<RivizedPlugin::RivizedPlugin>().reset();
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 0);
    // The whole journal must be empty, so neither the constructor nor the destructor may register
    // anything.
    EXPECT_TRUE(HostJournal::entries().empty());
}

TEST_F(ShaderRepositoryLifecycle, SecondInitReplacesTheRepository)
{
    RivizedPlugin::RivizedPlugin plugin;
    plugin.init();
    // Kept for its address alone, since the second init destroys this repository.
    const auto* first = plugin.shaderRepository();
    plugin.init();
    const auto* second = plugin.shaderRepository();
    ASSERT_NE(second, nullptr);
    // An allocator may hand out a freed address again, so the two are sure to differ only if the
    // new repository is made while the old one still exists.
    EXPECT_NE(second, first);

    EXPECT_EQ(Resource::repositories().size(), 1u);
    EXPECT_EQ(Resource::repositories().front(), second);
    // Two announcements but one withdrawal so far: the second repository is withdrawn only when
    // the plug-in object goes out of scope.
    EXPECT_EQ(count("ResourceRepository"), 2);
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 1);
    // The old one was withdrawn before the new one was announced.
    std::vector<std::string> repositoryEvents;
    // The prefix lets both announcements and withdrawals through and drops the other entries that
    // init writes.
    for (const HostJournal::Entry& entry : HostJournal::entries())
        if (entry.registry.starts_with("ResourceRepository"))
            repositoryEvents.push_back(entry.registry);
    EXPECT_EQ(repositoryEvents,
              (std::vector<std::string>{"ResourceRepository", "ResourceRepositoryRemoved", "ResourceRepository"}));
}

namespace
{
// The registry is a singleton, so what one test registers is still there for the next test in the
// same process.
RivizedPlugin::Registry<AnatomicalStructure>& structureRegistry()
{
    return RivizedPlugin::Singleton<RivizedPlugin::Registry<AnatomicalStructure>>::instance();
}
}    // namespace

// The structure registry that init fills inside the plug-in library is the one this test reads.
TEST(RivizedPluginInitTest, HandsOverTheFactoriesThenRegistersTheDisplayRepositoryAndStructureTypes)
{
    // The structure registry records only the types it accepts, so the structure types show up
    // in the journal only when this process has not registered them before (as under CTest).
    const bool freshStructureRegistry = !structureRegistry().hasItem("revududu.GenericASC");
    // Comes after the look at the structure registry and before init, so the journal holds the
    // entries of this one init and no others.
    HostJournal::clear();
    RivizedPlugin::RivizedPlugin plugin;
    ASSERT_EQ(plugin.init(), 0);

    std::vector<std::string> registrations;
    for (const HostJournal::Entry& entry : HostJournal::entries())
        registrations.push_back(entry.registry + " " + entry.identifier);
    // The order is part of the check, so a step moved within init fails here even if the same
    // things get registered.
    std::vector<std::string> expected = {
        "AlgorithmFactory Rivized",
        "AlgorithmControllerFactory Rivized",
        "DataAnnotationFactory RivizedPlugin::ASCDataAnnotationFactory",
        "DataComponent ASCDisplayOptions",
        "DataDisplayHandler Revududu.RivizedPlugin.GenericASCDisplayHandler",
        "DataDisplayHandler Revududu.RivizedPlugin.ASCSetDisplayHandler",
        "DataComponent ASCSetDisplayOptions",
        "RevududuFilePlugin 626004 624004",
        "RevududuFilePlugin 628004",
        "ResourceRepository RevududuRivizedPluginShadersRepository",
    };
    // Structure types are registered last, so they go at the end: 12 entries in a fresh process,
    // 10 otherwise.
    if (freshStructureRegistry)
        expected.insert(expected.end(), {"AnatomicalStructureType revududu.GenericAnatomicalStructure",
                                         "AnatomicalStructureType revududu.GenericASC"});
    EXPECT_EQ(registrations, expected);
    const FactoryRegistry& host = FactoryRegistry::get();
    // The last factory in each list is the newest. Earlier tests may have added their own, so the
    // lists may hold more than one.
    EXPECT_NE(dynamic_cast<RivizedPlugin::RivizedPluginFactory*>(host.algorithmFactories().back()), nullptr);
    EXPECT_NE(dynamic_cast<RivizedPlugin::RivizedControllerFactory*>(host.algorithmControllerFactories().back()),
              nullptr);
    EXPECT_NE(dynamic_cast<RivizedPlugin::ASCDataAnnotationFactory*>(host.dataAnnotationFactories().back()), nullptr);
    EXPECT_TRUE(structureRegistry().hasItem("revududu.GenericAnatomicalStructure"));
    EXPECT_TRUE(structureRegistry().hasItem("revududu.GenericASC"));

    // Creating the component by name shows that the registration is usable and not just noted in
    // the journal.
    const std::unique_ptr<DataComponentBase> created = DataComponentFactory::get().create("ASCDisplayOptions");
    EXPECT_NE(dynamic_cast<ASCDisplayOptions*>(created.get()), nullptr);
    // The id is spelled in two places, in GenericASC and in the options class, and the two must
    // agree.
    EXPECT_EQ(std::string(GenericASC::displayOptionsId), ASCDisplayOptions().id());
}

TEST(RivizedPluginInitTest, CollectionsMadeAfterInitCarryTheirDisplayOptions)
{
    RivizedPlugin::RivizedPlugin plugin;
    plugin.init();
    const std::unique_ptr<AnatomicalStructure> loaded =
        RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID("revududu.GenericASC");
    auto* collection = dynamic_cast<GenericASC*>(loaded.get());
    ASSERT_NE(collection, nullptr);
    // Checked before getOrCreate is called, because that call would add a missing component and so
    // hide its absence.
    ASSERT_EQ(collection->components().size(), 1u);
    ASCDisplayOptions* options = collection->components().get<ASCDisplayOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(&collection->components().getOrCreate<ASCDisplayOptions>(), options) << "found, not created again";

    options->showPlanes.setValue(true);
    const std::unique_ptr<AnatomicalStructure> clone = collection->cloneImpl();
    // Casting to a reference throws std::bad_cast if the clone has another type, so no null check
    // is needed.
    const auto* copied = dynamic_cast<GenericASC&>(*clone).components().get<ASCDisplayOptions>();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->showPlanes.value());
}

TEST(RivizedPluginInitTest, ASecondInitKeepsTheFirstStructurePrototypes)
{
    RivizedPlugin::RivizedPlugin plugin;
    plugin.init();
    const AnatomicalStructure* prototype = structureRegistry().getItem("revududu.GenericASC");
    // Opened after the first init, which logs the same errors itself if the types were already
    // registered in this process.
    ScopedLogCapture capture;
    plugin.init();
    std::vector<std::string> errors;
    for (const Log::Message& m : capture.messages(Log::Error))
        errors.push_back(m.category + ": " + m.text);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "RivizedPlugin.Registry: Item 'revududu.GenericAnatomicalStructure' already registered",
                          "RivizedPlugin.Registry: Item 'revududu.GenericASC' already registered"}));
    // A rejected registration must leave the first prototype in place, so the pointer taken before
    // the second init has to stay valid and equal.
    EXPECT_EQ(structureRegistry().getItem("revududu.GenericASC"), prototype);
}
