/*
 * Checks the display options of a graph, which are three nested groups of parameters. Each group
 * is a parameter of the outer options and is written as a sub-property of its own. A change inside
 * a group has to reach the signal of the outer options, and clones have to carry the nested
 * values.
 */
#include "platform/display/GlGraphDisplayOptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;
using Options = GlGraph::DisplayOptions;

TEST(GlGraphDisplayOptionsTest, ThreeGroupsAreRegisteredAndWrittenInOrder)
{
    const Options options;
    const std::vector<std::string> names = {"featureCircleOptions", "generalOptions", "featureColorMapOptions"};
    std::vector<std::string> registered;
    for (const ParameterBase* parameter : options.parameters())
        registered.push_back(parameter->name());
    EXPECT_EQ(registered, names);

    Properties tree;
    options.configuration(&tree);
    std::vector<std::string> written;
    for (const Properties* sub : tree.subPropertiesList())
        written.push_back(sub->name());
    EXPECT_EQ(written, names);
    // Values sit inside the groups alone; the top level of the tree holds no parameter directly.
    EXPECT_TRUE(tree.paramNames().empty());
}

TEST(GlGraphDisplayOptionsTest, MovedGroupsBelongToTheirSubProperty)
{
    // The groups are built as temporaries and moved in: every parameter must be registered with
    // the held group, not with the temporary that is gone.
    Options options;
    // Refers to the group held by the options, so the owner check below compares against its final
    // address rather than that of a copy.
    const Configurable& general = options.generalOptions.value();
    ASSERT_EQ(general.parameters().size(), 9u);
    for (const ParameterBase* parameter : general.parameters())
        EXPECT_EQ(parameter->owner(), &general) << parameter->name();
    EXPECT_EQ(options.featureCircleOptions.value().parameters().size(), 6u);
    EXPECT_EQ(options.featureColorMapOptions.value().parameters().size(), 3u);

    int changes = 0;
    options.signalParametersChanged.connect([&] { ++changes; });
    options.generalOptions.value().lineWidth.setValue(5.0);
    // One edit deep in a group arrives at the outer signal exactly once, neither lost nor
    // repeated.
    EXPECT_EQ(changes, 1);
}

TEST(GlGraphDisplayOptionsTest, ClonesCarryEditsOfEveryGroup)
{
    Options options;
    // One edit in each group, so a clone that dropped any group would differ from its source.
    options.featureCircleOptions.value().featureName.setValue(std::string("radius"));
    options.generalOptions.value().pointColor.setValue(Eigen::Vector4d(1, 0, 0, 1));
    options.featureColorMapOptions.value().colormap.setValue(GlColormap::Preset::Viridis);

    const std::unique_ptr<Options> copy = options.cloneDerived();
    EXPECT_TRUE(copy->equals(options));
    EXPECT_EQ(copy->featureCircleOptions.value().featureName.value(), std::optional<std::string>("radius"));
    EXPECT_EQ(copy->featureColorMapOptions.value().colormap.value(), GlColormap::Preset::Viridis);
    // Guards the check above: if equality ignored nested values, a fresh object would also compare
    // equal.
    EXPECT_FALSE(Options().equals(options));
}
