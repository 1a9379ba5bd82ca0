/*
 * Checks the table model over one key-value store of a collection: what it shows, how a rename or
 * a visibility change reaches the store, and which changes it refuses. The shared tests run once
 * for each listed kind, and a small struct per kind supplies the store, sample values and a way to
 * recognise a value again. A test fills the store, attaches a journal, model spies or a log
 * capture, acts through the model, and then compares the store with what was announced. The last
 * test pins down the value texts, which differ by kind.
 */
#include "editor/ui/KeyValueStoreTableModel.h"

#include "editor/ui/VisibilityRole.h"
#include "model/GenericASC.h"
#include "model/SimplifyKey.h"
#include "platform/core/ScopedLogCapture.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace Revududu;
using namespace Revududu::internal;

namespace
{
/// Records what a store announces, in order: "added k", "removed k", "modified k".
template <class T>
struct StoreJournal
{
    // Records only what happens after it is built, so a test creates it after filling the store.
    explicit StoreJournal(KeyValueStore<T>& store)
    {
        // Only the key is kept. The value passed along is not compared here; the tests read it
        // from the store afterwards.
        store.entryAdded.connect(&receiver, [this](const std::string& key, auto&) { events.push_back("added " + key); });
        store.entryRemoved.connect(&receiver, [this](const std::string& key, auto&&) { events.push_back("removed " + key); });
        store.entryModified.connect(&receiver,
                                    [this](const std::string& key, auto&&, auto&) { events.push_back("modified " + key); });
    }
    SignalReceiver receiver;
    std::vector<std::string> events;
};

/// The three kinds the shared behaviour is checked on: an object kind and both vector kinds.
/// `value(i)` makes distinct values; `identity` is what a rename must carry over unchanged (the
/// object itself for meshes, the value for vectors).
struct Meshes
{
    using T = std::unique_ptr<Mesh>;
    static KeyValueStore<T>& store(GenericASC& collection) { return collection.meshes(); }
    // The number goes into the name, but the tests recognise a mesh by its address.
    static T value(int i) { return std::make_unique<Mesh>("mesh " + std::to_string(i)); }
    // Equal addresses prove that a rename handed over the mesh itself and did not build another
    // one.
    static const void* identity(const T& value) { return value.get(); }
};

struct Keypoints
{
    using T = Eigen::Vector3d;
    static KeyValueStore<T>& store(GenericASC& collection) { return collection.keypoints(); }
    // value(1) is (1, 2.5, -3) and value(2) is (2, 5, -3), so two entries never compare equal by
    // accident.
    static T value(int i) { return T(i, 2.5 * i, -3.0); }
    // Returns a copy, which stays comparable after the entry it came from has been removed.
    static T identity(const T& value) { return value; }
};

struct Planes
{
    using T = Eigen::Vector4d;
    static KeyValueStore<T>& store(GenericASC& collection) { return collection.planes(); }
    // Only the last component differs: value(1) is (0, 0, 1, -1) and value(2) is (0, 0, 1, -2).
    static T value(int i) { return T(0, 0, 1, -i); }
    static T identity(const T& value) { return value; }
};

// The tests reach the members through `this->` because the base class depends on the type
// parameter; a bare name would not be looked up there.
template <class Kind>
class StoreTableModelTest : public testing::Test
{
protected:
    using T = typename Kind::T;

    KeyValueStore<T>& store() { return Kind::store(collection); }
    /// Entries under the keys, in this insertion order, then a model over the store.
    void fill(const std::vector<std::string>& keys)
    {
        // Values are numbered from 1 in the order of `keys`, which need not be the order of the
        // rows.
        for (std::size_t i = 0; i < keys.size(); ++i)
            store()[keys[i]] = Kind::value(int(i) + 1);
        // Built after the entries are in, so filling causes no model signals that a test would
        // have to discount.
        model = std::make_unique<KeyValueStoreTableModel<T>>(nullptr, &store(), &collection, nullptr);
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        // Asks the model directly. QModelIndex::data would answer for an invalid index by itself,
        // and the model's own check for rows and columns out of range would go untested.
        return model->data(model->index(row, column), role);
    }

    // Declared before `model`, which points into it, so the model is destroyed first.
    GenericASC collection;
    std::unique_ptr<KeyValueStoreTableModel<T>> model;
};

using Kinds = testing::Types<Meshes, Keypoints, Planes>;
TYPED_TEST_SUITE(StoreTableModelTest, Kinds);
}    // namespace

TYPED_TEST(StoreTableModelTest, ShowsEntriesInKeyOrderWithSimplifiedKeysAndRawToolTips)
{
    this->fill({"b", "a", "C", "Revududu.Spine.Vertebra"});
    ASSERT_EQ(this->model->rowCount(), 4);
    EXPECT_EQ(this->model->columnCount(), 3);
    // Strings compare by character code, which puts capitals before small letters: "C" (67), "R"
    // (82), "a" (97), "b" (98). The insertion order above is different on purpose.
    const std::vector<std::string> order{"C", "Revududu.Spine.Vertebra", "a", "b"};
    for (int row = 0; row < 4; ++row)
    {
        const std::string& key = order[std::size_t(row)];
        EXPECT_EQ(this->cell(row, 0).toString().toStdString(), Keys::simplifyKey(key));
        EXPECT_EQ(this->cell(row, 0, Qt::ToolTipRole).toString().toStdString(), key);
        // The shown text is shortened, so offering it for editing would let a user store the short
        // form as the new key.
        EXPECT_FALSE(this->cell(row, 0, Qt::EditRole).isValid()) << "the key editor starts from nothing";
    }
    // A fixed text besides the comparison with simplifyKey, which alone would also pass if both
    // sides were wrong in the same way.
    EXPECT_EQ(this->cell(1, 0).toString(), "Spine -> Vertebra");
    EXPECT_FALSE(this->cell(4, 0).isValid()) << "no entry past the end";
    EXPECT_FALSE(this->cell(0, 3).isValid());
    EXPECT_FALSE(this->cell(0, 2).isValid()) << "the delegate paints the eye; no text";
    EXPECT_FALSE(this->cell(0, 1, visibilityRole).isValid());

    std::vector<QString> headers;
    // Section 3 is one past the last column and yields the empty last text.
    for (int section = 0; section < 4; ++section)
        headers.push_back(this->model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    EXPECT_EQ(headers, (std::vector<QString>{"Key", "Value", "Visibility", ""}));
    EXPECT_FALSE(this->model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(this->model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    EXPECT_TRUE(this->model->flags(this->model->index(0, 0)) & Qt::ItemIsEditable);
    for (int column : {1, 2})
    {
        const Qt::ItemFlags flags = this->model->flags(this->model->index(0, column));
        EXPECT_FALSE(flags & Qt::ItemIsEditable) << column;
        EXPECT_TRUE(flags & Qt::ItemIsSelectable) << column;
    }
    EXPECT_FALSE(this->model->setData(this->model->index(0, 1), "x", Qt::EditRole)) << "values are not edited here";
}

TYPED_TEST(StoreTableModelTest, AModelWithoutStoreIsEmptyAndRefusesEveryChange)
{
    this->fill({"a"});
    // Only detaches the store; its entry lives on, which the last line of the test relies on.
    this->model->setStore(nullptr);
    EXPECT_EQ(this->model->rowCount(), 0);
    const QModelIndex index = this->model->index(0, 0);
    EXPECT_FALSE(index.isValid());
    // An index of the same shape from another model reaches the model just the same.
    QStandardItemModel other(1, 3);
    EXPECT_FALSE(this->model->data(other.index(0, 0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(this->model->setData(other.index(0, 0), "b", Qt::EditRole));
    EXPECT_TRUE(this->store().has("a"));
}

TYPED_TEST(StoreTableModelTest, RefusedRenamesChangeNothing)
{
    struct Case
    {
        const char* name;
        QVariant newKey;
        // The expected messages in order, each written as category, bar, text. An empty list means
        // the rename is refused without a word.
        std::vector<std::string> log;
    };
    // Every case renames row 0, whose key is "a". Surrounding blanks are cut off first, so "  a
    // \t" is the same key and " b " collides with row 1. A value without a type is told apart from
    // blank text: it is refused too, but logs nothing.
    const std::vector<Case> cases = {
        {"the same key", "a", {}},
        {"the same key padded with blanks", "  a \t", {}},
        {"blanks only", "   ", {"KeyValueStoreTableModel|Key must be non-empty."}},
        {"a key that exists", " b ", {"KeyValueStoreTableModel|Key 'b' exists already."}},
        {"a value without a type", QVariant(), {}},
    };
    this->fill({"a", "b"});
    // Done before any journal exists, so this modification does not show up in the first case.
    this->store()["a"].modify([](Properties& attributes) { attributes.setParam("label", std::string("first")); });
    // Taken once before the loop, so every case is compared with the original values and not with
    // those left by the case before.
    const auto a = TypeParam::identity(this->store()["a"].value());
    const auto b = TypeParam::identity(this->store()["b"].value());
    for (const Case& c : cases)
    {
        // Journal, spy and log capture are new for each case, so their counts start from zero.
        StoreJournal<typename TypeParam::T> journal(this->store());
        QSignalSpy resets(this->model.get(), &QAbstractItemModel::modelReset);
        ScopedLogCapture log;
        EXPECT_FALSE(this->model->setData(this->model->index(0, 0), c.newKey, Qt::EditRole)) << c.name;
        std::vector<std::string> logged;
        for (const Log::Message& message : log.messages())
            logged.push_back(message.category + "|" + message.text);
        EXPECT_EQ(logged, c.log) << c.name;
        for (const Log::Message& message : log.messages())
            EXPECT_EQ(message.level, 4) << c.name;
        // Rules out a rename that removes the entry and puts it back: the store would look the
        // same at the end, but listeners would have seen it.
        EXPECT_TRUE(journal.events.empty()) << c.name;
        EXPECT_EQ(resets.count(), 0) << c.name;
        EXPECT_EQ(this->store().size(), 2u) << c.name;
        EXPECT_EQ(TypeParam::identity(this->store()["a"].value()), a) << c.name;
        EXPECT_EQ(TypeParam::identity(this->store()["b"].value()), b) << c.name;
    }
    // With two entries the rows are 0 and 1, so this index is invalid.
    EXPECT_FALSE(this->model->setData(this->model->index(2, 0), "z", Qt::EditRole)) << "no row 2";
}

TYPED_TEST(StoreTableModelTest, ARenameMovesTheValueAndEveryAttributeToTheNewKey)
{
    // "b" sorts before "m" and "z" after it, so the rename has to move the entry from row 0 to row
    // 1.
    this->fill({"b", "m"});
    this->store()["b"].modify([](Properties& attributes) {
        // One flag that the model itself knows and one label that it has no column for; both have
        // to survive the rename.
        attributes.setParam("hidden", true, false);
        attributes.setParam("label", std::string("vertebra"));
    });
    const auto moved = TypeParam::identity(this->store()["b"].value());
    StoreJournal<typename TypeParam::T> journal(this->store());
    QSignalSpy resets(this->model.get(), &QAbstractItemModel::modelReset);
    ScopedLogCapture log;

    EXPECT_TRUE(this->model->setData(this->model->index(0, 0), " z ", Qt::EditRole));

    EXPECT_TRUE(log.messages().empty());
    // The order is part of the contract: the old key is gone before the new one appears, so a
    // listener never sees the same object under two keys.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"removed b", "added z", "modified z"}));
    // One reset covers the whole rename, although the store announces three events.
    EXPECT_EQ(resets.count(), 1);
    ASSERT_FALSE(this->store().has("b"));
    ASSERT_TRUE(this->store().has("z"));
    EXPECT_EQ(TypeParam::identity(this->store()["z"].value()), moved);
    bool hidden = false;
    std::string label;
    EXPECT_TRUE(this->store()["z"].attributes().param("hidden", hidden));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(this->store()["z"].attributes().param("label", label));
    EXPECT_EQ(label, "vertebra");
    EXPECT_EQ(this->cell(0, 0, Qt::ToolTipRole).toString(), "m");
    EXPECT_EQ(this->cell(1, 0, Qt::ToolTipRole).toString(), "z") << "the row moved to the new key's place";
}

TYPED_TEST(StoreTableModelTest, ReadingVisibilityAddsTheAttributeAndAnnouncesTheEntry)
{
    this->fill({"a"});
    StoreJournal<typename TypeParam::T> journal(this->store());
    const QVariant hidden = this->cell(0, 2, visibilityRole);
    ASSERT_TRUE(hidden.isValid());
    EXPECT_FALSE(hidden.toBool());
    // Starts as true, so the false checked below can only come from the store.
    bool stored = true;
    EXPECT_TRUE(this->store()["a"].attributes().param("hidden", stored));
    EXPECT_FALSE(stored);
    // The fixture's entry had no flag, so this one read both stores the default and announces the
    // entry, exactly once.
    EXPECT_EQ(journal.events, std::vector<std::string>{"modified a"}) << "each read restyles the row's object";
}

TYPED_TEST(StoreTableModelTest, SettingVisibilityWritesTheFlagAndAnnouncesTheSelection)
{
    this->fill({"a", "b"});
    int selectionSignals = 0;
    SignalReceiver receiver;
    this->collection.signalSelectionChanged.connect(&receiver, [&selectionSignals] { ++selectionSignals; });
    QSignalSpy resets(this->model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(this->model.get(), &QAbstractItemModel::dataChanged);

    // Row 1 is "b" in key order.
    EXPECT_TRUE(this->model->setData(this->model->index(1, 2), true, Qt::EditRole));
    bool hidden = false;
    EXPECT_TRUE(this->store()["b"].attributes().param("hidden", hidden));
    EXPECT_TRUE(hidden);
    EXPECT_EQ(selectionSignals, 1);
    // The model sends neither signal itself, so a view that does not follow the collection's
    // selection signal would keep showing the old eye.
    EXPECT_EQ(resets.count() + changes.count(), 0) << "the selection signal makes the editor redraw";
    EXPECT_TRUE(this->cell(1, 2, visibilityRole).toBool());

    // The key comes from the row's key cell as the index's own model gives it.
    QStandardItemModel foreign(1, 3);
    // The index passed below points at column 2, but the key is read from the tool tip of column 0
    // in the same row. This model names a key the store does not have, and `blank` names none.
    foreign.setData(foreign.index(0, 0), "x", Qt::ToolTipRole);
    QStandardItemModel blank(1, 3);
    ScopedLogCapture log;
    EXPECT_FALSE(this->model->setData(foreign.index(0, 2), true, Qt::EditRole));
    EXPECT_FALSE(this->model->setData(blank.index(0, 2), true, Qt::EditRole));
    const std::vector<Log::Message> messages = log.messages();
    // Each refused write logs once, in the order of the calls: first the unknown key, then the
    // empty one.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].level, 4);
    EXPECT_EQ(messages[0].category, "");
    EXPECT_EQ(messages[0].text, "Key with key x does not exist in key-value store");
    EXPECT_EQ(messages[1].category, "KeyValueStoreTableModel");
    EXPECT_EQ(messages[1].text, "Key must be non-empty.");
    // Still the one signal from the successful write above; a refused write announces nothing.
    EXPECT_EQ(selectionSignals, 1);
    // Assigning through the store's brackets adds a missing key, as fill() does, so this makes
    // sure that the failed write did not create an entry.
    EXPECT_FALSE(this->store().has("x"));
}

TEST(StoreTableValueTextTest, VectorsAreAlignedColumnsAndObjectsShowNoText)
{
    GenericASC collection;
    // The names are chosen so that key order gives the rows used below: origin 0, point 1, third
    // 2.
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    collection.keypoints()["point"] = Eigen::Vector3d(1, 2.5, -3);
    collection.keypoints()["third"] = Eigen::Vector3d(1.0 / 3.0, 1234.5, 0);
    collection.planes()["axial"] = Eigen::Vector4d(0, 0, 1, -42.5);
    collection.splines()["empty"] = std::make_unique<Spline>();
    // "curve" is inserted second but sorts before "empty", so it is row 0 and the spline without
    // points is row 1.
    collection.splines()["curve"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>(12, Eigen::Vector3d::Zero()));
    collection.meshes()["m"] = std::make_unique<Mesh>("m");
    collection.pointClouds()["p"] = std::make_unique<PointCloud>(std::vector<Eigen::Vector3d>{Eigen::Vector3d::Zero()});
    collection.graphs()["g"] = std::make_unique<Graph>("g");
    collection.images()["i"] = std::make_unique<SharedImageSet>();

    const auto valueOf = [&collection](auto& store, int row, int role = Qt::DisplayRole) {
        // The model's type is derived from the store passed in. value() gives a reference, so
        // reference and const are stripped to get the plain value type.
        KeyValueStoreTableModel<std::remove_cvref_t<decltype(store.begin()->second.value())>> model(nullptr, &store,
                                                                                                   &collection, nullptr);
        return model.data(model.index(row, 1), role).toString().toStdString();
    };
    EXPECT_EQ(valueOf(collection.keypoints(), 0), " 0   0   0 ");
    // Numbers are padded on the left to the widest one, with three blanks between them and one at
    // each end. The widest here is "2.5" with three characters, so "1" gets two extra blanks and
    // "-3" one.
    EXPECT_EQ(valueOf(collection.keypoints(), 1), "   1   2.5    -3 ");
    EXPECT_EQ(valueOf(collection.keypoints(), 1, Qt::ToolTipRole), "   1   2.5    -3 ");
    // 1234.5 becomes "1.23e+03", eight characters wide, and 1/3 becomes "0.333", which is padded
    // to the same width.
    EXPECT_EQ(valueOf(collection.keypoints(), 2), "    0.333   1.23e+03          0 ") << "three significant digits";
    EXPECT_EQ(valueOf(collection.planes(), 0), "     0       0       1   -42.5 ");
    EXPECT_EQ(valueOf(collection.splines(), 0), "Spline with 12 points");
    EXPECT_EQ(valueOf(collection.splines(), 1), "Spline with 0 points");
    // Objects other than splines have no value text, so their cells stay empty, even though the
    // mesh and the graph were given names.
    EXPECT_EQ(valueOf(collection.meshes(), 0), "");
    EXPECT_EQ(valueOf(collection.pointClouds(), 0), "");
    EXPECT_EQ(valueOf(collection.graphs(), 0), "");
    EXPECT_EQ(valueOf(collection.images(), 0), "");
}
