/*
 * Checks the table model that lists a collection's structures, first through the model alone and
 * then through a shown QTableView with real mouse events and grabbed pixels. The base fixture
 * fills a collection with two structures and records the collection's signals, so a test can
 * compare the stored "hidden" attribute with what was announced about it. The view fixture puts
 * the eye delegate on top, where a click travels from the viewport through the delegate and the
 * model into the structure's attributes, and the next paint reads it back.
 */
#include "editor/ui/ASCTableModel.h"

#include "editor/ui/VisibilityDelegate.h"
#include "editor/ui/VisibilityRole.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/ui/QtHelpers.h"
#include "tests/editor/StructureTableTestSupport.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
class StructureTableTest : public testing::Test
{
protected:
    // The signals are connected only after both structures are in, so `emitted` starts empty and
    // holds just what a test itself causes.
    StructureTableTest()
    {
        auto spine = std::make_unique<GenericAnatomicalStructure>("Revududu.Spine.Vertebra.L1");
        // Three meshes and one keypoint give row 0 the counts "3" and "1"; the second structure
        // stays without objects, so its count cells are empty.
        for (const char* key : {"body", "left", "right"})
            spine->meshes()[key] = std::make_unique<Mesh>(key);
        spine->keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
        // Taken before the move: moving the unique_ptr passes on ownership but leaves the
        // structure at its address.
        vertebra = spine.get();
        collection.addAnatomicalStructure(std::move(spine));
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("Revududu.Liver"));
        collection.collectionChanged.connect(&receiver, [this] { emitted.push_back("changed"); });
        collection.signalSelectionChanged.connect(&receiver, [this] { emitted.push_back("selection"); });
    }

    bool hidden(int row) const
    {
        // The lookup's own result is dropped, so false does not prove that the attribute exists. A
        // test that needs to know that asks paramValue first.
        bool flag = false;
        collection.anatomicalStructure(row)->attributes().param("hidden", flag);
        return flag;
    }

    GenericASC collection;
    AnatomicalStructure* vertebra = nullptr;
    // Built from a reference to `collection`, which therefore has to be declared above it.
    ASCTableModel model{collection, nullptr};
    SignalReceiver receiver;
    std::vector<std::string> emitted;
};

/// The structure table as the editor shows it: the eye delegate on column 10.
class StructureTableViewTest : public StructureTableTest
{
protected:
    StructureTableViewTest()
    {
        view.setModel(&model);
        view.setItemDelegateForColumn(ASCTableModel::Visibility, delegate);
        // Wide enough for eleven columns, because the eye sits in the last one and must lie inside
        // the viewport to be clicked and grabbed.
        view.resize(1600, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The scaling is global, so it is put back here, where it also happens after a failed
    // expectation, and later tests start from 1.0.
    ~StructureTableViewTest() override { QtHelpers::setCustomUiScaling(1.0); }

    QRect eyeCell(int row) const { return view.visualRect(model.index(row, ASCTableModel::Visibility)); }
    // visualRect gives viewport coordinates, hence the grab of the viewport and not of the view.
    // Grabbing paints the cell anew, so the pixels show the flag as it is now.
    EyePixels paintedEye(int row) { return countEyePixels(view.viewport()->grab(eyeCell(row)).toImage()); }

    QTableView view;
    // The view owns the delegate as its parent, since setItemDelegateForColumn takes no ownership.
    // `view` must stay declared before it.
    VisibilityDelegate* delegate = new VisibilityDelegate(ASCTableModel::Visibility, &view);
};
}    // namespace

TEST_F(StructureTableTest, RowsCountEachKindOfObjectAndNameTheStructure)
{
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 11);
    const auto text = [this](int row, int column) { return model.index(row, column).data().toString(); };
    EXPECT_EQ(text(0, 0), "1");
    EXPECT_EQ(text(1, 0), "2");
    EXPECT_EQ(text(0, 1).toStdString(), vertebra->describe());
    EXPECT_EQ(text(0, ASCTableModel::Meshes), "3");
    EXPECT_EQ(text(0, ASCTableModel::Keypoints), "1");
    EXPECT_EQ(text(0, ASCTableModel::Images), "") << "no count is shown as nothing";
    EXPECT_EQ(text(1, ASCTableModel::Meshes), "");
    for (int column = 0; column < 11; ++column)
    {
        EXPECT_EQ(model.index(0, column).data(Qt::ToolTipRole).toString(), "Identifier: Revududu.Spine.Vertebra.L1");
        EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable);
    }
    EXPECT_FALSE(model.index(0, 1).data(visibilityRole).isValid()) << "only the eye column has a flag";
    EXPECT_FALSE(model.index(0, 1).data(Qt::EditRole).isValid());

    std::vector<QString> headers;
    // Runs one section past the last column on purpose; the model answers nothing for section 11,
    // which becomes the empty last text.
    for (int section = 0; section <= 11; ++section)
        headers.push_back(model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    EXPECT_EQ(headers, (std::vector<QString>{"#", "Name", "Meshes", "Point clouds", "Keypoints", "Splines", "Images",
                                             "Planes", "Graphs", "Deformations", "Visibility", ""}));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
}

TEST_F(StructureTableTest, TheFirstReadOfTheFlagAddsItAsVisible)
{
    // Asked before the model is read, because the read on the next line is what creates the
    // attribute.
    EXPECT_FALSE(vertebra->attributes().paramValue("hidden"));
    const QVariant flag = model.index(0, ASCTableModel::Visibility).data(visibilityRole);
    ASSERT_TRUE(flag.isValid());
    EXPECT_FALSE(flag.toBool());
    ASSERT_TRUE(vertebra->attributes().paramValue("hidden"));
    EXPECT_FALSE(hidden(0));
    // Adding the default is silent: a signal here would make merely painting the table look like a
    // change.
    EXPECT_TRUE(emitted.empty());
}

TEST_F(StructureTableTest, OnlyTheEyeColumnsEditRoleChangesAStructure)
{
    // setData returns true even where it changes nothing, so the flag and the recorded signals
    // decide here, not the return value.
    EXPECT_TRUE(model.setData(model.index(0, ASCTableModel::Name), true, Qt::EditRole));
    EXPECT_TRUE(model.setData(model.index(0, ASCTableModel::Visibility), true, Qt::DisplayRole));
    EXPECT_TRUE(emitted.empty());
    EXPECT_FALSE(hidden(0));

    EXPECT_TRUE(model.setData(model.index(0, ASCTableModel::Visibility), true, Qt::EditRole));
    EXPECT_TRUE(hidden(0));
    EXPECT_EQ(emitted, (std::vector<std::string>{"changed", "selection"}));
}

TEST_F(StructureTableTest, ARowThatIsNoLongerAStructureAnswersNothing)
{
    // Made while row 1 still exists, so it keeps pointing at that row after the structure is gone,
    // as an index held by a view can.
    const QModelIndex second = model.index(1, ASCTableModel::Name);
    collection.takeAnatomicalStructure(collection.anatomicalStructure(1));
    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), visibilityRole})
        EXPECT_FALSE(model.data(second, role).isValid()) << role;
    EXPECT_TRUE(model.setData(model.index(1, ASCTableModel::Visibility), true, Qt::EditRole));
    // Nothing was cleared since the fixture was built, so this covers the removal as well as the
    // refused write.
    EXPECT_TRUE(emitted.empty());
}

TEST_F(StructureTableViewTest, ClickingTheEyeHidesAndShowsTheStructure)
{
    // The two counts are checked as a pair: many pixels of one drawing and none of the other show
    // that the icons are swapped, not painted over each other.
    EXPECT_GT(paintedEye(0).open, 20);
    EXPECT_EQ(paintedEye(0).crossed, 0);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, eyeCell(0).center());
    EXPECT_TRUE(hidden(0));
    EXPECT_EQ(emitted, (std::vector<std::string>{"changed", "selection"}));
    EXPECT_GT(paintedEye(0).crossed, 20);
    EXPECT_EQ(paintedEye(0).open, 0);
    EXPECT_GT(paintedEye(1).open, 20) << "the other row keeps its eye";

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, eyeCell(0).center());
    EXPECT_FALSE(hidden(0));
    EXPECT_GT(paintedEye(0).open, 20);
}

TEST_F(StructureTableViewTest, OnlyALeftButtonReleaseOnTheEyeToggles)
{
    // Press and release are sent apart to show that the release is what toggles.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, eyeCell(1).center());
    EXPECT_FALSE(hidden(1)) << "a press alone";
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, eyeCell(1).center());
    EXPECT_TRUE(hidden(1));

    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, eyeCell(1).center());
    EXPECT_TRUE(hidden(1)) << "the right button";
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1, 1)).center());
    EXPECT_TRUE(hidden(1)) << "another column";

    // Drops the pair recorded by the first toggle, so that the comparison below sees the double
    // click alone.
    emitted.clear();
    // Through the window, as the system delivers a user's double click: press, release, press,
    // double click, release. Qt's item view takes the release after a double click for no click
    // and does not hand it to the delegate, so only the first release toggles.
    QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, view.viewport()->mapTo(&view, eyeCell(1).center()));
    // The row was hidden before. One toggle makes it visible; a second one would have hidden it
    // again, and `emitted` would hold four entries.
    EXPECT_FALSE(hidden(1));
    EXPECT_EQ(emitted, (std::vector<std::string>{"changed", "selection"}));
}

TEST_F(StructureTableViewTest, TheEyeIsBuiltOncePerScaleAt24PixelsTimesTheScaling)
{
    QtHelpers::setCustomUiScaling(1.5);
    // Read after the scaling has changed, and compared as a difference, since the counter also
    // includes icons built earlier.
    const int before = QtHelpers::generatedIconCount();
    // Painted twice: the second grab has to reuse the icons of the first, or the difference would
    // exceed 2.
    view.viewport()->grab();
    view.viewport()->grab();
    EXPECT_EQ(QtHelpers::generatedIconCount() - before, 2) << "one icon each for visible and hidden";
    // 24 pixels times 1.5 are 36.
    EXPECT_EQ(delegate->visiblePixmap().size(), QSize(36, 36));
    EXPECT_EQ(delegate->hiddenPixmap().size(), QSize(36, 36));

    QtHelpers::setCustomUiScaling(1.0);
    view.viewport()->grab();
    // Going back to 1.0 builds another pair, so the count since `before` is 2 + 2 = 4.
    EXPECT_EQ(QtHelpers::generatedIconCount() - before, 4);
    EXPECT_EQ(delegate->hiddenPixmap().size(), QSize(24, 24));
}
