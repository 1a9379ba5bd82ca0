/*
 * Checks what the annotation factory answers for several kinds of data and that its clones are
 * deep. Generic collections get a description with their structure count; the other data,
 * including a collection of another type, get an empty one. Icon paths, attributes and annotations
 * are expected to be empty in all of these cases. Cloning follows the same split and gives null
 * for what is not a generic collection.
 */
#include "plugin/ASCDataAnnotationFactory.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(ASCDataAnnotationFactoryTest, DescribesCollectionsWithTheirStructureCount)
{
    const RivizedPlugin::ASCDataAnnotationFactory factory;
    GenericASC empty;
    const auto one = collectionWith("L1");
    auto two = collectionWith("L1");
    two->addAnatomicalStructure("L2", std::make_unique<GenericAnatomicalStructure>("L2"));
    // With a focus, describe() is expected to name the focused structure, so the third case builds
    // its text from it instead of the plain class name.
    two->setFocus(1);
    PluginTestData data;

    struct Case
    {
        const Data* data;
        std::string description;
    };
    const Case cases[] = {
        {&empty, "AnatomicalStructureCollection with 0 anatomical structures"},
        {one.get(), "AnatomicalStructureCollection with 1 anatomical structures"},
        {two.get(), two->describe() + " with 2 anatomical structures"},
        {data.ct.get(), ""},
        {&data.set, ""},
        {&data.foreign, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(factory.dataDescription(*c.data), c.description);
        EXPECT_EQ(factory.dataIconPath(*c.data), "");
        EXPECT_TRUE(factory.dataAttributes(*c.data).empty());
        // The table holds const pointers, but the objects behind them were not created const, so
        // casting it away is defined.
        Data& mutableData = const_cast<Data&>(*c.data);
        EXPECT_EQ(factory.createDataAnnotation("Any", mutableData), nullptr);
        EXPECT_TRUE(factory.compatibleDataAnnotations(mutableData).empty());
    }
    EXPECT_NE(two->describe(), "AnatomicalStructureCollection") << "the focused structure is named";
}

TEST(ASCDataAnnotationFactoryTest, ClonesOnlyCollectionsAndIntoIndependentCopies)
{
    const RivizedPlugin::ASCDataAnnotationFactory factory;
    PluginTestData data;
    EXPECT_EQ(factory.cloneData(nullptr), nullptr);
    EXPECT_EQ(factory.cloneData(data.ct.get()), nullptr);
    EXPECT_EQ(factory.cloneData(&data.set), nullptr);
    EXPECT_EQ(factory.cloneData(&data.foreign), nullptr);

    GenericASC& source = *data.first;
    source.anatomicalStructure(0)->keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    const std::unique_ptr<Data> cloned = factory.cloneData(&source);
    auto* copy = dynamic_cast<GenericASC*>(cloned.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->numAnatomicalStructures(), 1);
    EXPECT_EQ(copy->anatomicalStructure(0)->identifier(), "first");
    EXPECT_EQ(copy->anatomicalStructure(0)->keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));

    // The two changes test two depths: a shared structure would let the new keypoint reach the
    // source, and a shared list would raise its count to 2.
    copy->anatomicalStructure(0)->keypoints()["tip"] = Eigen::Vector3d(0, 0, 0);
    copy->addAnatomicalStructure("extra", std::make_unique<GenericAnatomicalStructure>("extra"));
    EXPECT_EQ(source.numAnatomicalStructures(), 1);
    EXPECT_EQ(source.anatomicalStructure(0)->keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));
}
