#include "editor/ASCAlgorithm.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(ASCAlgorithmTest, TheEditorShowsTheStructuresAsChildrenWhileItExists)
{
    PluginTestData d;
    GenericASC& collection = *d.first;
    std::vector<std::string> announced;
    SignalReceiver receiver;
    collection.signalChildAdded.connect(&receiver, [&](Data*) { announced.push_back("added"); });
    collection.signalChildRemoved.connect(&receiver, [&](Data*) { announced.push_back("removed"); });
    const DataList data{d.ct.get(), &collection};

    EXPECT_TRUE(ASCAlgorithm::createCompatible(data, nullptr));
    EXPECT_FALSE(collection.childrenEnabled()) << "a mere test changes nothing";
    EXPECT_TRUE(announced.empty());

    Algorithm* out = nullptr;
    ASSERT_TRUE(ASCAlgorithm::createCompatible(data, &out));
    auto editor = std::unique_ptr<ASCAlgorithm>(dynamic_cast<ASCAlgorithm*>(out));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(&editor->collection(), &collection);
    EXPECT_TRUE(collection.childrenEnabled());
    EXPECT_EQ(collection.children().size(), 1u);

    editor.reset();
    EXPECT_FALSE(collection.childrenEnabled());
    EXPECT_EQ(announced, (std::vector<std::string>{"added", "removed"}));
}
