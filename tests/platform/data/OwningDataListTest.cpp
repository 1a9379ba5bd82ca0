/*
 * Checks how elements leave a list that owns them. Extracting takes all matches out and closes the
 * gaps, while taking by position moves one element out and leaves a null slot, so the other
 * positions stay valid.
 */
#include "platform/data/OwningDataList.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(OwningDataListTest, ExtractAllTakesTheMatchesInOrderAndKeepsTheRest)
{
    OwningDataList list;
    auto meshA = std::make_unique<FakeMesh>();
    auto meshB = std::make_unique<FakeMesh>();
    auto image = std::make_unique<FakeImage>();
    // Plain addresses are noted before the moves, which leave the unique pointers null. They show
    // later that the same objects came back, not copies.
    const Data* a = meshA.get();
    const Data* b = meshB.get();
    const Data* i = image.get();
    list.add(std::move(meshA));
    list.add(std::move(image));
    // A null element is a slot of its own. It matches no type and must survive the extraction,
    // behind the image.
    list.add(nullptr);
    list.add(std::move(meshB));

    std::vector<std::unique_ptr<FakeMesh>> meshes = list.extractAll<FakeMesh>();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].get(), a);
    EXPECT_EQ(meshes[1].get(), b);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], i);
    EXPECT_EQ(list[1], nullptr);
}

TEST(OwningDataListTest, ExtractAllHonoursTheKind)
{
    OwningDataList list;
    list.add(std::make_unique<FakeImage>());
    list.add(std::make_unique<FakeCollection>());

    EXPECT_TRUE(list.extractAll<Data>(DataKind::Mesh).empty());
    EXPECT_EQ(list.size(), 2u);
    auto images = list.extractAll<Data>(DataKind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->kind(), DataKind::Image);
    EXPECT_EQ(list.size(), 1u);
}

// Readers take elements out by positions read from files: a slot taken before, and a position
// past the end, give nothing.
TEST(OwningDataListTest, TakingLeavesAnEmptySlotAndPositionsPastTheEndAreEmpty)
{
    OwningDataList list;
    list.add(std::make_unique<FakeMesh>());
    list.add(std::make_unique<FakeImage>());
    const Data* image = list[1];
    std::unique_ptr<Data> taken = list.take(1);
    EXPECT_EQ(taken.get(), image);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list.take(1), nullptr);
    EXPECT_EQ(list[2], nullptr);
    // The largest possible index: a bounds check that adds 1 to it would wrap round to 0 and let
    // it through.
    EXPECT_EQ(list.take(std::size_t(-1)), nullptr);
    EXPECT_NE(list[0], nullptr);
}
