/*
 * Checks a parameter that holds one configurable object and stores it as a named sub-tree. A
 * holder with a single such parameter is written to a tree and read back, edited through the held
 * object, and copied. Signal counters on the parameter and on the holder show that each real
 * change travels upward once.
 */
#include "platform/core/SubProperty.h"
#include "tests/platform/data/LabelledWeight.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::LabelledWeight;

namespace
{
struct Holder : Configurable
{
    // Registers by hand, as options is not given its owner. Copying a Holder does not run this
    // body, yet the copy has to end up with its own options registered.
    Holder() { registerParameter(&options); }
    SubProperty<LabelledWeight> options{"options", LabelledWeight("start", 1)};
};
}    // namespace

TEST(SubPropertyTest, ConfigurationWritesANamedStampedSubTreeThatReadsBack)
{
    Holder source;
    source.options.setAttribute("label", "Options");
    // 8 differs from the default weight of 1, so finding it in the target proves that it was read
    // from the tree.
    source.options.value().weight.setValue(8);
    Properties tree;
    source.configuration(&tree);

    const Properties* sub = tree.subProperties("options");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->name(), "options");
    const std::vector<PropertiesDetail::Attribute> attributes = {{"label", "Options"}};
    EXPECT_EQ(sub->attributes(), attributes);
    EXPECT_EQ(tree.subPropertiesAll("options").size(), 1u);

    Holder target;
    int changes = 0;
    target.signalParametersChanged.connect([&] { ++changes; });
    target.configure(&tree);
    EXPECT_EQ(target.options.value().weight.value(), 8);
    EXPECT_EQ(changes, 1);

    // Writing again reuses the sub-tree.
    source.configuration(&tree);
    EXPECT_EQ(tree.subPropertiesAll("options").size(), 1u);
}

TEST(SubPropertyTest, TreeWithoutTheSubTreeLeavesTheHeldObjectAlone)
{
    Holder holder;
    holder.options.value().label.setValue("edited");
    int changes = 0;
    holder.options.signalValueChanged.connect([&] { ++changes; });
    Properties tree;
    // Uses the same key as a field of the held object, but at the top level, where it must not be
    // taken for that field.
    tree.setParam("label", std::string("top level, not ours"));
    holder.configure(&tree);
    EXPECT_EQ(holder.options.value().label.value(), "edited");
    EXPECT_EQ(changes, 0);
}

TEST(SubPropertyTest, EditsOfTheHeldObjectReachTheOwner)
{
    Holder holder;
    int subChanges = 0;
    int ownerChanges = 0;
    holder.options.signalValueChanged.connect([&] { ++subChanges; });
    holder.signalParametersChanged.connect([&] { ++ownerChanges; });
    holder.options.value().weight.setValue(2);
    // Repeats the value just set, so neither counter may move past 1.
    holder.options.value().weight.setValue(2);
    EXPECT_EQ(subChanges, 1);
    EXPECT_EQ(ownerChanges, 1);
}

TEST(SubPropertyTest, CopyOfTheOwnerRelaysToTheCopyOnly)
{
    Holder original;
    original.options.value().label.setValue("copied");
    Holder copy(original);
    ASSERT_EQ(copy.parameters().size(), 1u);
    // The copy has to point at its own member; otherwise its edits and configuration would go to
    // the original.
    EXPECT_EQ(copy.parameters()[0], &copy.options);
    EXPECT_EQ(copy.options.value().label.value(), "copied");

    int originalChanges = 0;
    int copyChanges = 0;
    original.signalParametersChanged.connect([&] { ++originalChanges; });
    copy.signalParametersChanged.connect([&] { ++copyChanges; });
    copy.options.value().weight.setValue(5);
    EXPECT_EQ(copyChanges, 1);
    EXPECT_EQ(originalChanges, 0);
    EXPECT_EQ(original.options.value().weight.value(), 1);
}
