/*
 * Tests the box in which a store table's model edits the attributes of one entry, using the model
 * directly, without a view or a display. The fixture's store holds a keypoint "a" with the
 * attribute "label"; inspect() binds the box to a key, and editLabel() then types into the box's
 * widget. The recorded entryModified keys and the count of selection signals show whether an edit
 * reached the store and was announced.
 */
#include "editor/ui/KeyValueStoreTableModel.h"

#include "model/GenericASC.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Revududu;
using namespace Revududu::internal;

namespace
{
class StoreTablePropertiesBoxTest : public testing::Test
{
protected:
    StoreTablePropertiesBoxTest()
    {
        collection.keypoints()["a"] = Eigen::Vector3d(1, 2, 3);
        collection.keypoints()["a"].modify([](Properties& attributes) {
            attributes.setParam("label", std::string("first"));
        });
        // Connected after the entry was set up, so those first writes are not recorded.
        collection.keypoints().entryModified.connect(&receiver, [this](const std::string& key, auto&&, auto&) {
            modified.push_back(key);
        });
        collection.signalSelectionChanged.connect(&receiver, [this] { ++selectionSignals; });
    }

    std::string label(const std::string& key) const
    {
        std::string text;
        std::as_const(collection).keypoints()[key].attributes().param("label", text);
        return text;
    }

    /// Types the text into the box's editor of "label" and confirms it, as a user does.
    void editLabel(const QString& text)
    {
        // Needs an earlier successful inspect(), which fills the widget. A failed ASSERT leaves
        // only this helper, not the calling test.
        auto* line = qobject_cast<QLineEdit*>(model.propertiesWidget().editor("label"));
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    GenericASC collection;
    // Declared after the collection it points into, so it is destroyed first.
    KeyValueStoreTableModel<Eigen::Vector3d> model{nullptr, &collection.keypoints(), &collection, nullptr};
    SignalReceiver receiver;
    std::vector<std::string> modified;
    int selectionSignals = 0;
};
}    // namespace

TEST_F(StoreTablePropertiesBoxTest, TheBoxIsAHiddenFloatingWindowWithACloseButton)
{
    ExpandableGroupBox& box = model.propertiesBox();
    // Qt adds the window bit to every parentless widget.
    EXPECT_EQ(int(box.windowFlags() & ~Qt::WindowFlags(Qt::Window)), 0x40812);
    EXPECT_TRUE(box.isResizable());
    EXPECT_TRUE(box.isDraggable());
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.parent(), nullptr);
    EXPECT_EQ(box.widget(), &model.propertiesWidget());
    // The close button is the box's only action; triggering it below stands for a click.
    ASSERT_EQ(box.actions().size(), 1);
    EXPECT_FALSE(box.actions().front()->icon().isNull());

    ASSERT_TRUE(model.inspect("a", QPoint(120, 40)));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Inspect Properties of \"a\"");
    EXPECT_EQ(box.pos(), QPoint(120, 40));
    EXPECT_EQ(model.inspectedKey(), "a");
    auto* line = qobject_cast<QLineEdit*>(model.propertiesWidget().editor("label"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "first");

    box.actions().front()->trigger();
    EXPECT_FALSE(box.isVisible());

    // A failed inspection neither creates the key nor unbinds the box from "a".
    EXPECT_FALSE(model.inspect("missing", QPoint()));
    EXPECT_FALSE(collection.keypoints().has("missing"));
    EXPECT_EQ(model.inspectedKey(), "a");
}

TEST_F(StoreTablePropertiesBoxTest, EachEditWritesTheWholeSetBackAndAnnouncesTheSelection)
{
    ASSERT_TRUE(model.inspect("a", QPoint()));
    // Starts the record after the inspection, so that only edits are counted.
    modified.clear();

    editLabel("second");
    EXPECT_EQ(label("a"), "second");
    EXPECT_EQ(modified, std::vector<std::string>{"a"});
    EXPECT_EQ(selectionSignals, 1);

    editLabel("third");
    EXPECT_EQ(label("a"), "third");
    // One more entry than after the first edit: each of the two edits modified the entry once.
    EXPECT_EQ(modified.size(), 2u);
    EXPECT_EQ(selectionSignals, 2);
}

TEST_F(StoreTablePropertiesBoxTest, AnEditAfterTheKeyWentAwayChangesNothing)
{
    ASSERT_TRUE(model.inspect("a", QPoint()));
    // Editing column 0 renames the entry from "a" to "b", while the box is still bound to "a".
    ASSERT_TRUE(model.setData(model.index(0, 0), "b", Qt::EditRole));
    modified.clear();

    editLabel("lost");
    EXPECT_FALSE(collection.keypoints().has("a")) << "no empty entry under the old key";
    EXPECT_EQ(collection.keypoints().size(), 1u);
    EXPECT_EQ(label("b"), "first");
    EXPECT_TRUE(modified.empty());
    EXPECT_EQ(selectionSignals, 0);

    // Without a store the editor line still exists, but its edit has nowhere to go and must not
    // announce a selection change.
    model.setStore(nullptr);
    editLabel("nowhere");
    EXPECT_EQ(selectionSignals, 0);
}

TEST(StoreTablePropertiesBoxLifetimeTest, TheModelFreesItsBox)
{
    GenericASC collection;
    auto model = std::make_unique<KeyValueStoreTableModel<std::unique_ptr<Mesh>>>(nullptr, &collection.meshes(),
                                                                                  &collection, nullptr);
    // QPointer turns null when its object is deleted. The box has no parent widget that could free
    // it, so the model has to.
    QPointer<ExpandableGroupBox> box = &model->propertiesBox();
    box->show();
    model.reset();
    EXPECT_TRUE(box.isNull());
}
