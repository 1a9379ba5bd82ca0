/*
 * Checks when a data selection yields an editor and what the editor's lifetime does to the
 * collection. The factory can be asked for a mere answer or for a new editor, which the caller
 * then owns. While an editor exists the collection exposes its structures as child data, and
 * destroying it withdraws them.
 */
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

    // A null output pointer asks only whether the data fit, so no editor is made and no child
    // announced.
    EXPECT_TRUE(ASCAlgorithm::createCompatible(data, nullptr));
    EXPECT_FALSE(collection.childrenEnabled()) << "a mere test changes nothing";
    EXPECT_TRUE(announced.empty());

    Algorithm* out = nullptr;
    ASSERT_TRUE(ASCAlgorithm::createCompatible(data, &out));
    // Takes ownership of the raw pointer, so that reset() below can end the editor's life at a
    // chosen moment.
    auto editor = std::unique_ptr<ASCAlgorithm>(dynamic_cast<ASCAlgorithm*>(out));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(&editor->collection(), &collection);
    EXPECT_TRUE(collection.childrenEnabled());
    EXPECT_EQ(collection.children().size(), 1u);

    editor.reset();
    EXPECT_FALSE(collection.childrenEnabled());
    // One structure, so one signal each way: added on creation, removed on destruction.
    EXPECT_EQ(announced, (std::vector<std::string>{"added", "removed"}));
}

TEST(ASCAlgorithmTest, OnlyExactlyOneCollectionMakesAnEditor)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        bool compatible;
    };
    const std::vector<Case> cases = {
        {"one collection and an image", {d.ct.get(), d.first.get()}, true},
        {"two collections", {d.first.get(), d.second.get()}, false},
        {"no collection", {d.ct.get()}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
    {
        // Starts at null for each case, so a non-null value proves that an editor was created.
        Algorithm* out = nullptr;
        EXPECT_EQ(ASCAlgorithm::createCompatible(c.data, &out), c.compatible) << c.what;
        EXPECT_EQ(out != nullptr, c.compatible) << c.what;
        // Deleting null does nothing, so the incompatible cases need no branch.
        delete out;
    }
    EXPECT_FALSE(d.first->childrenEnabled()) << "the editor made and destroyed again";

    ASCAlgorithm editor(*d.first);
    // Compared with its own earlier value, so the test does not depend on what the initial status
    // is.
    const int status = editor.status();
    editor.compute();
    EXPECT_EQ(editor.status(), status) << "nothing to compute, no status written";
}
