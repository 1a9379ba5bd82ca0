#include "platform/core/HostJournal.h"
#include "platform/core/Resource.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "plugin/RivizedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Revududu;

namespace
{
struct ShaderRepositoryLifecycle : ::testing::Test
{
    ShaderRepositoryLifecycle() { HostJournal::clear(); }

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
    EXPECT_EQ(plugin->shaderRepository(), nullptr);
    EXPECT_EQ(plugin->init(), 0);

    const Resource::Repository* held = plugin->shaderRepository();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Resource::repositories(), std::vector<Resource::Repository*>{const_cast<Resource::Repository*>(held)});
    EXPECT_EQ(count("ResourceRepository"), 1);
    ASSERT_TRUE(Resource::query("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"));

    plugin.reset();
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 1);
    EXPECT_TRUE(Resource::repositories().empty());
    EXPECT_EQ(Resource::query("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), std::nullopt);
}

TEST_F(ShaderRepositoryLifecycle, AnObjectNeverInitialisedWithdrawsNothing)
{
    std::make_unique<RivizedPlugin::RivizedPlugin>().reset();
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 0);
    EXPECT_TRUE(HostJournal::entries().empty());
}

TEST_F(ShaderRepositoryLifecycle, SecondInitReplacesTheRepository)
{
    RivizedPlugin::RivizedPlugin plugin;
    plugin.init();
    const auto* first = plugin.shaderRepository();
    plugin.init();
    const auto* second = plugin.shaderRepository();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    EXPECT_EQ(Resource::repositories().size(), 1u);
    EXPECT_EQ(Resource::repositories().front(), second);
    EXPECT_EQ(count("ResourceRepository"), 2);
    EXPECT_EQ(count("ResourceRepositoryRemoved"), 1);
    // The old one was withdrawn before the new one was announced.
    const auto entries = HostJournal::entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].registry, "ResourceRepositoryRemoved");
}
