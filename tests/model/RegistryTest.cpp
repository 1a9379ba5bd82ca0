/*
 * Checks the named-item Registry: registerItem takes ownership and keeps the first item under a
 * name, while lookups and removals of unknown names are logged. A ScopedLogCapture collects the
 * messages, so the tests pin level, category and text along with the results. The last test covers
 * Singleton.
 */
#include "model/Registry.h"
#include "model/Singleton.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace RivizedPlugin;
using Revududu::ScopedLogCapture;

namespace
{
struct Item
{
    explicit Item(int v, int* destroyed = nullptr)
        : value(v)
        , destroyedCount(destroyed)
    {
    }
    ~Item()
    {
        if (destroyedCount)
            ++*destroyedCount;
    }
    int value;
    int* destroyedCount;
};
}    // namespace

TEST(RegistryTest, FirstItemStaysAndDuplicatesAreRefused)
{
    Registry<Item> registry;
    int destroyed = 0;
    ScopedLogCapture log;
    EXPECT_TRUE(registry.registerItem("a", std::make_unique<Item>(1, &destroyed)));
    EXPECT_FALSE(registry.registerItem("a", std::make_unique<Item>(2, &destroyed)));
    // Only the second item has died at this point; the first is still held by the registry.
    EXPECT_EQ(destroyed, 1) << "the refused item is destroyed with the argument";
    ASSERT_NE(registry.getItem("a"), nullptr);
    EXPECT_EQ(registry.getItem("a")->value, 1);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, 4);
    EXPECT_EQ(log.messages()[0].category, "RivizedPlugin.Registry");
    EXPECT_EQ(log.messages()[0].text, "Item 'a' already registered");
}

TEST(RegistryTest, LookupsAndRemovalsReportAbsentNames)
{
    Registry<Item> registry;
    registry.registerItem("x", std::make_unique<Item>(1));
    registry.registerItem("y", std::make_unique<Item>(2));
    // Capturing starts after the registrations, so the message positions below count from the
    // lookups on.
    ScopedLogCapture log;

    EXPECT_FALSE(registry.hasItem("X")) << "names are case-sensitive";
    EXPECT_TRUE(log.messages().empty()) << "hasItem logs nothing";
    EXPECT_EQ(registry.getItem("X"), nullptr);
    registry.unregisterItem("X");
    // One message comes from getItem and one from unregisterItem, in call order.
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[0].level, 4);
    EXPECT_EQ(log.messages()[0].text, "X is not a registered item.");
    EXPECT_EQ(log.messages()[1].level, 1);
    EXPECT_EQ(log.messages()[1].text, "Item 'X' not registered");

    auto names = registry.availableItems();
    // Sorting keeps the check independent of the order in which the registry lists its names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(registry.getAllItems().at("y")->value, 2);
    registry.unregisterItem("x");
    EXPECT_FALSE(registry.hasItem("x"));
    registry.unregisterAllItems();
    EXPECT_TRUE(registry.availableItems().empty());
    // Drops what was captured so far, so that the last check sees only the clearing of an already
    // empty registry.
    log.clear();
    registry.unregisterAllItems();
    EXPECT_TRUE(log.messages().empty());
}

TEST(RegistryTest, SingletonIsOneObject)
{
    EXPECT_EQ(&Singleton<Registry<Item>>::instance(), &Singleton<Registry<Item>>::instance());
}
