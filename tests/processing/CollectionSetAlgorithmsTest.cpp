/*
 * Exercises three algorithms that copy collections into a set, copy a set back into single
 * collections, and empty a collection in place. Each test builds small collections, runs compute()
 * and then collects the results through takeOutput(), which hands them over once and is empty
 * afterwards. The combining and splitting tests compare names, identifiers and addresses to show
 * that results are copies in input order. A table of selections pins down which input each
 * algorithm accepts.
 */
#include "processing/ClearASCAlgorithm.h"
#include "processing/CombineASCSetAlgorithm.h"
#include "processing/SplitASCSetAlgorithm.h"

#include "model/ASCSet.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// The identifier also goes into the collection's name, so "L1" yields the name "Spine L1" and one
// structure "L1". Tests can thus check that both the name and the content were copied.
std::unique_ptr<GenericASC> collectionOf(const std::string& identifier)
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("Spine " + identifier);
    collection->addAnatomicalStructure(identifier, std::make_unique<GenericAnatomicalStructure>(identifier));
    return collection;
}

// Returns an empty string for an empty collection, so a lost structure shows up as a failed
// comparison instead of an access to element 0.
std::string firstIdentifier(const AnatomicalStructureCollection& collection)
{
    return collection.numAnatomicalStructures() ? collection.anatomicalStructure(0)->identifier() : "";
}
}    // namespace

TEST(CombineASCSetAlgorithm, CopiesTheCollectionsInOrderIntoANewSet)
{
    auto a = collectionOf("L1"), b = collectionOf("L2"), c = collectionOf("L3");
    CombineASCSetAlgorithm combine({a.get(), b.get(), c.get()});
    combine.compute();
    EXPECT_EQ(combine.status(), Algorithm::Success);
    // The extracted vector owns the set, so it must outlive the reference taken from it below.
    auto sets = combine.takeOutput().extractAll<ASCSet>();
    ASSERT_EQ(sets.size(), 1u);
    ASCSet& set = *sets.front();
    ASSERT_EQ(set.size(), 3);
    EXPECT_EQ(firstIdentifier(*set.get(0)), "L1");
    EXPECT_EQ(firstIdentifier(*set.get(2)), "L3");
    EXPECT_EQ(set.get(0)->name(), "Spine L1");
    EXPECT_EQ(set.get(2)->name(), "Spine L3");
    EXPECT_NE(set.get(0), a.get());

    // Changing the source after the run must leave the copy with its single structure, which a
    // shared structure list would not.
    a->addAnatomicalStructure("T1", std::make_unique<GenericAnatomicalStructure>("T1"));
    EXPECT_EQ(set.get(0)->numAnatomicalStructures(), 1);
    EXPECT_TRUE(combine.takeOutput().empty());
}

TEST(CollectionSetAlgorithms, CreateCompatibleTables)
{
    auto a = collectionOf("L1"), b = collectionOf("L2");
    ASCSet set(false);
    SharedImageSet image;
    struct Case
    {
        DataList data;
        bool combine, split, clear;
    };
    // A single collection can be combined or cleared but two can only be combined, and mixing in
    // an image or a set rules out all three.
    const std::vector<Case> cases = {
        {DataList{}, false, false, false},
        {DataList{a.get()}, true, false, true},
        {DataList{a.get(), b.get()}, true, false, false},
        {DataList{a.get(), &image}, false, false, false},
        {DataList{&set}, false, true, false},
        {DataList{&set, a.get()}, false, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(CombineASCSetAlgorithm::createCompatible(cases[i].data, nullptr), cases[i].combine) << i;
        EXPECT_EQ(SplitASCSetAlgorithm::createCompatible(cases[i].data, nullptr), cases[i].split) << i;
        EXPECT_EQ(ClearASCAlgorithm::createCompatible(cases[i].data, nullptr), cases[i].clear) << i;
    }
}

TEST(SplitASCSetAlgorithm, CopiesEveryCollectionAndAppendsAgainOnASecondRun)
{
    ASCSet set(false);
    set.add(collectionOf("L1"));
    set.add(collectionOf("L2"));
    SplitASCSetAlgorithm split(set);
    split.compute();
    EXPECT_EQ(split.status(), Algorithm::Success);
    // The output is deliberately not taken between the runs. The second run appends to the first,
    // giving L1, L2, L1, L2, so index 3 is the second copy of L2.
    split.compute();
    auto copies = split.takeOutput().extractAll<AnatomicalStructureCollection>();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(firstIdentifier(*copies[0]), "L1");
    EXPECT_EQ(firstIdentifier(*copies[3]), "L2");
    EXPECT_EQ(copies[0]->name(), "Spine L1");
    EXPECT_EQ(copies[3]->name(), "Spine L2");
    EXPECT_NE(copies[0].get(), set.get(0));
    EXPECT_EQ(set.size(), 2);
    EXPECT_TRUE(split.takeOutput().empty());
}

TEST(ClearASCAlgorithm, EmptiesTheCollectionButKeepsItsMatrix)
{
    auto collection = collectionOf("L1");
    // Keypoints, meshes and attributes are filled as well, because clearing has to reach more than
    // the structures.
    collection->keypoints()["Global"] = Eigen::Vector3d(1, 2, 3);
    collection->meshes()["Outline"] = std::make_unique<Mesh>("Outline");
    collection->attributes().setParam("note", std::string("kept?"));
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    // A translation of 7 along y makes the matrix differ from identity, so a reset would be
    // noticed.
    matrix(1, 3) = 7.0;
    collection->setMatrixToWorld(matrix, false);
    SignalReceiver receiver;
    int removed = 0;
    collection->anatomicalStructureRemoved.connect(&receiver, [&](AnatomicalStructure*) { ++removed; });

    ClearASCAlgorithm clear(*collection);
    clear.compute();
    EXPECT_EQ(clear.status(), Algorithm::Success);
    EXPECT_EQ(collection->numAnatomicalStructures(), 0);
    EXPECT_TRUE(collection->keypoints().empty());
    EXPECT_TRUE(collection->meshes().empty());
    EXPECT_TRUE(collection->empty());
    EXPECT_TRUE(collection->attributes().empty());
    EXPECT_TRUE(collection->matrixToWorld().isApprox(matrix));
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(clear.takeOutput().empty());

    // Clearing an already empty collection must announce no further removal, so the count stays at
    // 1.
    clear.compute();
    EXPECT_TRUE(collection->empty());
    EXPECT_EQ(removed, 1);
}
