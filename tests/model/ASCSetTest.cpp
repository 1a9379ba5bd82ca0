/*
 * Checks how an ASCSet looks up, owns, announces, bounds and destroys the collections it is given.
 * The fixture fills one set with two collections of one keypoint each, so names, sizes and boxes
 * can be written down as plain values. The signal tests connect a SignalReceiver first and then
 * change the set or emit on a member. The destruction tests build their own set in an inner scope,
 * because what they record is sent while that set goes away.
 */
#include "model/ASCSet.h"

#include "tests/model/CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A collection named after `name` with one structure whose keypoint lies at `point`.
std::unique_ptr<GenericASC> collectionAt(const std::string& name, const Eigen::Vector3d& point)
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName(name);
    collection->addAnatomicalStructure(name, structureWithPoint(name, point));
    return collection;
}

/// A set of two collections, "first" and "second".
struct ASCSetTest : ::testing::Test
{
    ASCSetTest()
    {
        // The two keypoints are chosen so that neither point is a corner of the joint box: (0, 0,
        // 0) and (10, -5, 2) join to the minimum (0, -5, 0) and the maximum (10, 0, 2).
        set.add(collectionAt("first", {0, 0, 0}));
        set.add(collectionAt("second", {10, -5, 2}));
    }

    ASCSet set{false};
};
}    // namespace

TEST_F(ASCSetTest, IsANamedDataElementThatDescribesItsSize)
{
    EXPECT_EQ(set.name(), "Per-frame structures");
    EXPECT_EQ(set.kind(), DataKind::Any);
    EXPECT_EQ(set.matrixConvention(), 1);
    EXPECT_FALSE(set.is2d());
    EXPECT_TRUE(ASCSet(true).is2d());
    EXPECT_EQ(set.describe(), "Anatomical structure collection set with 2 items");
    EXPECT_EQ(ASCSet(false).describe(), "Anatomical structure collection set with 0 items");
}

TEST_F(ASCSetTest, GetFallsBackToTheFocusAndAnswersNullOutOfRange)
{
    struct Case
    {
        int focus;
        int index;
        const char* expected;    // name of the collection, or null
    };
    // An index of 0 or more ignores the focus, so focus 5 with index 0 still gives "first". Index
    // -1 stands for the focus: focus 1 gives "second", while focus -1 and focus 5 match neither of
    // the two collections and give null.
    const Case cases[] = {
        {-1, 0, "first"}, {-1, 1, "second"}, {-1, 2, nullptr}, {-1, -1, nullptr},
        {1, -1, "second"}, {0, -1, "first"},  {5, -1, nullptr}, {5, 0, "first"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << ", index " << c.index);
        set.setFocus(c.focus);
        // as_const selects the const overload; the next line requires the other overload to return
        // the same object.
        const AnatomicalStructureCollection* got = std::as_const(set).get(c.index);
        EXPECT_EQ(set.get(c.index), got);
        if (c.expected)
        {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->name(), c.expected);
        }
        else
            EXPECT_EQ(got, nullptr);
    }
}

TEST_F(ASCSetTest, AddingAnnouncesTheChildRecordsTheSetAndRelaysChanges)
{
    std::vector<Data*> added;
    int changes = 0;
    SignalReceiver receiver;
    set.signalChildAdded.connect(&receiver, [&](Data* child) { added.push_back(child); });
    set.collectionChanged.connect(&receiver, [&] { ++changes; });

    auto third = collectionAt("third", {1, 1, 1});
    // The pointer is taken before the move, since the set owns the collection afterwards and
    // `third` is empty.
    GenericASC* raw = third.get();
    set.add(std::move(third));

    EXPECT_EQ(added, std::vector<Data*>{raw});
    EXPECT_EQ(raw->owningSet(), &set);
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(set.get(2), raw);
    raw->collectionChanged.emitSignal();
    EXPECT_EQ(changes, 1);
    // A member added before the listener was connected is relayed too: one signal from the new
    // collection and two from the first make 3.
    set.get(0)->collectionChanged.emitSignal();
    set.get(0)->collectionChanged.emitSignal();
    EXPECT_EQ(changes, 3);
}

TEST_F(ASCSetTest, AddingNothingChangesNothing)
{
    // A focus other than the first item lets the test see whether adding null moves it.
    set.setFocus(1);
    int announcements = 0;
    SignalReceiver receiver;
    set.signalChildAdded.connect(&receiver, [&](Data*) { ++announcements; });
    set.signalSelectionChanged.connect(&receiver, [&] { ++announcements; });

    set.add(nullptr);

    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(set.focus(), 1);
    EXPECT_EQ(announcements, 0);
}

TEST_F(ASCSetTest, ChildrenAndBoundsCoverEveryMemberInOrder)
{
    const DataList children = set.children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], static_cast<Data*>(set.get(0)));
    EXPECT_EQ(children[1], static_cast<Data*>(set.get(1)));

    const Geometry::AlignedBox box = set.bounds();
    EXPECT_EQ(box.min(), Eigen::Vector3d(0, -5, 0));
    EXPECT_EQ(box.max(), Eigen::Vector3d(10, 0, 2));
    // Without members the box is invalid, not a box of zero size at the origin.
    EXPECT_FALSE(ASCSet(false).bounds().isValid());
}

TEST(ASCSetDestructionTest, DestroysTheCollectionsFromTheLastToTheFirst)
{
    // The log and the receiver are declared outside the inner scope because the handlers write to
    // them while the set is destroyed.
    std::vector<std::string> destroyed;
    SignalReceiver receiver;
    {
        ASCSet set(false);
        for (const char* name : {"a", "b", "c"})
        {
            auto collection = collectionAt(name, {0, 0, 0});
            collection->signalDeleted.connect(&receiver,
                                              [&destroyed](const Data* d) { destroyed.push_back(d->name()); });
            set.add(std::move(collection));
        }
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ASCSetDestructionTest, AnnouncesItsDeletionOnceBeforeItsCollectionsGo)
{
    std::vector<std::string> log;
    SignalReceiver receiver;
    {
        ASCSet set(false);
        set.add(collectionAt("a", {0, 0, 0}));
        set.get(0)->signalDeleted.connect(&receiver, [&log](const Data*) { log.push_back("collection"); });
        set.signalDeleted.connect(&receiver, [&log](const Data* gone) {
            // The cast succeeds only while the object is still a whole ASCSet; once a base class
            // destructor runs, it would give null. The entry "set of 1" therefore shows that the
            // signal is sent before that point, with the collection still held.
            const auto* whole = dynamic_cast<const ASCSet*>(gone);
            log.push_back(whole ? "set of " + std::to_string(whole->size()) : "no longer a set");
        });
    }
    EXPECT_EQ(log, (std::vector<std::string>{"set of 1", "collection"}));
}
