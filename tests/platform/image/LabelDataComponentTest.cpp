/*
 * Checks the table that maps label values to a name, colour, codes and visibility. The tests send
 * filled tables through cloning, a Properties tree and a copy of an image set, then compare the
 * entries and change one side to show that the other stays as it was. The last test covers the
 * default colours that depend on the label value alone.
 */
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Revududu;

namespace
{
// The codes differ from one another, so a copy that mixed up two of them would not compare equal.
LabelDataComponent::LabelConfig liver()
{
    LabelDataComponent::LabelConfig config;
    config.name = "Liver";
    config.color = Eigen::Vector4d(0.8, 0.3, 0.2, 1.0);
    config.segmentedPropertyCategory = "T-D0050";
    config.segmentedPropertyType = "T-62000";
    config.segmentedPropertyTypeModifier = "";
    config.anatomicRegion = "T-D4000";
    config.anatomicRegionModifier = "G-A101";
    config.visible = false;
    return config;
}
}    // namespace

TEST(LabelDataComponentTest, ACloneKeepsEveryFieldOfEveryLabel)
{
    LabelDataComponent labels;
    labels.setLabelConfig(7, liver());
    LabelDataComponent::LabelConfig background;
    background.name = "Background";
    labels.setLabelConfig(0, background);

    const std::unique_ptr<LabelDataComponent> copy = labels.cloneDerived();
    EXPECT_TRUE(copy->equals(labels));
    ASSERT_EQ(copy->labelConfigs().size(), 2u);
    EXPECT_EQ(copy->labelConfigs().at(7), liver());
    // Label 7 was added before 0, yet 0 comes first: the table is ordered by label value.
    EXPECT_EQ(copy->labelConfigs().begin()->first, 0);

    copy->setLabelConfig(7, background);
    EXPECT_EQ(labels.labelConfigs().at(7), liver());
}

TEST(LabelDataComponentTest, ConfigureReplacesTheTableAndSkipsLabelsWithoutValue)
{
    LabelDataComponent source;
    source.setLabelConfig(3, liver());
    Properties tree;
    source.configuration(&tree);
    // This entry has a name but no label value, so configure has to skip it rather than file it
    // under some default value.
    tree.addSubProperties("Label")->setParam("name", std::string("no value"));

    LabelDataComponent target;
    // Label 9 is absent from the tree and must be gone afterwards, because configure replaces the
    // table instead of merging into it.
    target.setLabelConfig(9, liver());
    target.configure(&tree);
    ASSERT_EQ(target.labelConfigs().size(), 1u);
    EXPECT_EQ(target.labelConfigs().at(3), liver());
}

TEST(LabelDataComponentTest, AnImageSetCopyCarriesItsOwnLabelTable)
{
    SharedImageSet labelMap;
    // The two component containers are separate. Using label 1 in one and 2 in the other shows
    // that the copy keeps them apart.
    labelMap.components().getOrCreate<LabelDataComponent>().setLabelConfig(1, liver());
    labelMap.elementwiseComponents().getOrCreate<LabelDataComponent>().setLabelConfig(2, liver());

    SharedImageSet copy(labelMap);
    LabelDataComponent* copied = copy.components().get<LabelDataComponent>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, labelMap.components().get<LabelDataComponent>());
    EXPECT_EQ(copied->labelConfigs().at(1), liver());
    ASSERT_NE(copy.elementwiseComponents().get<LabelDataComponent>(), nullptr);
    EXPECT_EQ(copy.elementwiseComponents().get<LabelDataComponent>()->labelConfigs().at(2), liver());

    // Overwriting the copied entry with a default one must leave the source table untouched.
    copied->setLabelConfig(1, {});
    EXPECT_EQ(labelMap.components().get<LabelDataComponent>()->labelConfigs().at(1), liver());
}

TEST(LabelDataComponentTest, DefaultColoursAreAFixedPaletteOf256DistinctEntries)
{
    // Value 0 gets the plain default entry instead of a palette colour.
    EXPECT_EQ(LabelDataComponent::defaultLabelConfig(0), LabelDataComponent::LabelConfig());
    std::vector<Eigen::Vector4d> colours;
    for (int value = 1; value < 256; ++value)
    {
        const LabelDataComponent::LabelConfig config = LabelDataComponent::defaultLabelConfig(value);
        EXPECT_TRUE(config.name.empty());
        EXPECT_EQ(config.color[3], 1.0) << value;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_GE(config.color[c], 0.0);
            EXPECT_LE(config.color[c], 1.0);
            // Exact 8-bit steps, so label files keep the colour.
            EXPECT_DOUBLE_EQ(config.color[c] * 255.0, std::round(config.color[c] * 255.0)) << value;
        }
        // Comparing with the colours found so far covers each pair of the 255 entries once.
        for (const Eigen::Vector4d& other : colours)
            EXPECT_NE(config.color, other) << value;
        colours.push_back(config.color);
        // The palette repeats with period 256 in both directions, so 1, 257 and −255 share an
        // entry. In C++ the remainder of a negative value is not positive, so a bare % 256 would
        // not give this for −255.
        EXPECT_EQ(LabelDataComponent::defaultLabelConfig(value + 256), config);
        EXPECT_EQ(LabelDataComponent::defaultLabelConfig(value - 256), config);
    }
    // Fixed: the first entries never change.
    EXPECT_EQ(LabelDataComponent::defaultLabelConfig(1).color, Eigen::Vector4d(77.0, 129.0, 255.0, 255.0) / 255.0);
}
