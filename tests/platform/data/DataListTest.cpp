/*
 * Checks that a list picks out its elements by C++ type, by kind or by both, keeps their order and
 * skips null entries.
 */
#include "platform/data/DataList.h"
#include "tests/platform/data/FakeData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(DataListTest, GetAllFiltersByKindAndTypeInListOrder)
{
    FakeImage image;
    FakeCollection first;
    FakeCollection second;
    FakeMesh mesh;
    const DataList list{&image, &first, nullptr, &second, &mesh};

    EXPECT_EQ(list.getAll<FakeCollection>(), (std::vector<FakeCollection*>{&first, &second}));
    // Five entries less the null one give four.
    EXPECT_EQ(list.getAll<Data>().size(), 4u);
    EXPECT_EQ(list.getAll<Data>(DataKind::Image), std::vector<Data*>{&image});
    EXPECT_TRUE(list.getAll<FakeImage>(DataKind::Mesh).empty());
}
