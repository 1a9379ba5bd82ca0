/*
 * Tests the context menu of the editor's structure table: the built-in features, entries added
 * from outside, and the properties box they share. Tests add structures to the fixture's
 * collection, call open() to create the editor, and then trigger menu entries through menuOn() and
 * choose(). The menu entries and the properties box belong to the process-wide AdditionalFeatures
 * instance, not to the editor. The last test therefore adds its entries and ends the application
 * in a child process, where they cannot affect other tests.
 */
#include "editor/ui/ASPropertiesBox.h"
#include "editor/ui/AdditionalFeatures.h"
#include "platform/core/ParameterBase.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "tests/editor/ContextMenuTestSupport.h"
#include "tests/editor/EditorTestFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

using namespace Revududu;
using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
class StructureMenuTest : public EditorTest
{
protected:
    void clickRow(int row) { QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, rowPoint(table(), row)); }

    // Opens a new menu at each call, so the entries reflect the state at that moment. The null
    // check is an EXPECT because gtest's ASSERT macros need a function that returns void.
    QMenu& menuOn(int row)
    {
        QMenu* menu = openContextMenu(table(), rowPoint(table(), row));
        EXPECT_NE(menu, nullptr);
        return *menu;
    }

    // Only the top-level texts, whereas menuTexts() also lists the items of sub-menus in brackets.
    static QStringList entries(const QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }

    // The box must exist, so a test calls this only after it opened a menu and before the
    // application ends.
    static ASPropertiesBox& propertiesBox()
    {
        return *ASCAlgorithmController::AdditionalFeatures::instance().propertiesBox();
    }

    /// Types into the box's editor of the attribute and confirms, as a user does.
    static void editAttribute(const std::string& name, const QString& text)
    {
        auto* line = qobject_cast<QLineEdit*>(propertiesBox().propertiesWidget().editor(name));
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }
};

TEST_F(StructureMenuTest, TheMenuOffersTheBuiltInFeaturesThatApply)
{
    addStructure("Revududu.Spine.Vertebra.LeftPedicle", 1);
    // The structure with two meshes is not offered "Mask structure"; the one with a single mesh
    // is.
    addStructure("two meshes", 2);
    open();

    EXPECT_EQ(entries(menuOn(0)),
              (QStringList{"Remove", "Copy to clipboard", "Mask structure", "Inspect properties", "Set identifier"}));
    EXPECT_EQ(entries(menuOn(1)), (QStringList{"Remove", "Copy to clipboard", "Inspect properties", "Set identifier"}));

    choose(menuOn(0), {"Copy to clipboard"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Spine -> Vertebra -> Left pedicle");
    EXPECT_EQ(menuAction(menuOn(0), {"Copy to clipboard"})->shortcut(), QKeySequence("Ctrl+C"));
}

TEST_F(StructureMenuTest, MaskStructureMasksEveryFrameOfAnImageSetOfTheCollectionsGroup)
{
    GenericAnatomicalStructure& structure = addStructure("liver");
    // Centred on the origin, so (0, 0, 0) lies inside the mesh and (6, 6, 0) outside it.
    structure.meshes()["surface"] = cube(Eigen::Vector3d(0, 0, 0), 3);
    auto* images = static_cast<SharedImageSet*>(window.dataModel().add(referenceGrid(16, 2, 0.3), "frames"));
    window.dataModel().add(std::make_unique<Mesh>(), "not an image");
    window.dataModel().add(referenceGrid(4), "other");
    open();

    QMenu& menu = menuOn(0);
    // Only the image sets are offered; the plain mesh added between them is left out.
    EXPECT_EQ(menuTexts(menu).filter("Mask").join(""), "Mask structure [frames, other]");
    choose(menu, {"Mask structure", "frames"});
    // The image set has two frames, and the one menu choice must have given each of them a mask.
    for (int frame = 0; frame < 2; ++frame)
    {
        ASSERT_NE(images->mask(frame), nullptr) << frame;
        EXPECT_TRUE(images->mask(frame)->contains({0, 0, 0}));
        EXPECT_FALSE(images->mask(frame)->contains({6, 6, 0}));
    }

    // A collection that is not in the data model has no group to offer image sets from.
    GenericASC outside;
    // Calls the feature directly, with a collection the window does not know. The entry still
    // appears, but its sub-menu is empty.
    QMenu loose;
    ASCAlgorithmController::AdditionalFeatures::createMask(&loose, structure, outside, &window);
    EXPECT_EQ(menuTexts(loose), QStringList{"Mask structure []"});
}

TEST_F(StructureMenuTest, SetIdentifierOffersTheRegisteredKeysAsATree)
{
    GenericAnatomicalStructure& structure = addStructure("L1");
    open();
    // Counts the value changes of the structure's "identifier" parameter, to tell a real change
    // from setting the same value again.
    int changes = 0;
    SignalReceiver receiver;
    for (ParameterBase* parameter : structure.parameters())
        if (parameter->name() == "identifier")
            parameter->signalValueChanged.connect(&receiver, [&] { ++changes; });

    const QStringList path{"Set identifier", "Revududu", "Spine", "Vertebra", "LeftPedicle", "Center"};
    // The first four parts of the path lead to "Vertebra", which is a key itself but also has
    // children below it.
    QAction* vertebra = menuAction(menuOn(0), path.mid(0, 4));
    ASSERT_NE(vertebra, nullptr);
    EXPECT_NE(vertebra->menu(), nullptr) << "a registered key with children is only a sub-menu";
    choose(menuOn(0), path);
    EXPECT_EQ(structure.identifier(), "Revududu.Spine.Vertebra.LeftPedicle.Center");
    EXPECT_EQ(changes, 1);
    // The identifier already has this value, so no further change may be signalled and the count
    // stays at 1.
    choose(menuOn(0), path);
    EXPECT_EQ(changes, 1) << "the same identifier again";
}

TEST_F(StructureMenuTest, ThePropertiesBoxEditsTheInspectedStructureUntilItLeaves)
{
    addStructures(3);
    for (int i = 0; i < 3; ++i)
        collection.anatomicalStructure(i)->attributes().setParam("label", std::string("none"));
    open();
    int changes = 0;
    int selections = 0;
    SignalReceiver receiver;
    // An edit in the box must raise each of these two signals once: one for the changed content,
    // one for the selection.
    collection.collectionChanged.connect(&receiver, [&] { ++changes; });
    collection.signalSelectionChanged.connect(&receiver, [&] { ++selections; });

    QMenu& menu = menuOn(1);
    choose(menu, {"Inspect properties"});
    ExpandableGroupBox& box = propertiesBox().box();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Inspect Properties of \"L2\"");
    EXPECT_EQ(box.pos(), QPoint(menu.x() + menu.width() / 2, menu.y() + 10));

    editAttribute("label", "vertebra");
    // Reads by row, not by structure, so after a removal the same row number means the next
    // structure.
    auto label = [&](int row) {
        std::string text;
        collection.anatomicalStructure(row)->attributes().param("label", text);
        return text;
    };
    EXPECT_EQ(label(1), "vertebra");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selections, 1);

    // Another right-click, without inspecting, keeps the link.
    menuOn(2);
    editAttribute("label", "still L2");
    EXPECT_EQ(label(1), "still L2");
    EXPECT_EQ(label(2), "none");

    // Once the structure left, edits go nowhere.
    clickRow(1);
    choose(menuOn(1), {"Remove"});
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(propertiesBox().isLinked());
    // The removal may itself have signalled a change, so counting starts again before the edit.
    changes = 0;
    // The hidden box still has its editor line, so typing works, but the structure behind it is no
    // longer linked.
    editAttribute("label", "gone");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(label(0), "none");
    // Row 1 is now the former "L3", which must not inherit the edit.
    EXPECT_EQ(label(1), "none");
}

// Runs in a process of its own: the list of entries is the process's, and the properties box
// must go with the application, which the process ends before its libraries.
class StructureMenuProcessTest : public StructureMenuTest
{
protected:
    // Runs in the child process of the death test and reports through the exit code alone: 0 if
    // the checks hold, 1 otherwise.
    [[noreturn]] void addEntriesInspectAndEndTheApplication()
    {
        auto& features = ASCAlgorithmController::AdditionalFeatures::instance();
        // Makes an entry that adds one action with the given text. The pointer is captured by
        // value and points to a string literal, which lives as long as the process.
        auto entry = [](const char* text) {
            return [text](QMenu* menu, AnatomicalStructure&, AnatomicalStructureCollection&, MainWindowBase*) {
                menu->addAction(text);
            };
        };
        // Added before the editor opens, so it comes ahead of the built-in entries. "late" is
        // added afterwards and ends up behind them, in the next menu opened.
        features.addMenuEntry(entry("early"));
        addStructure("L1");
        open();
        const QStringList first = entries(menuOn(0));
        features.addMenuEntry(entry("late"));
        const QStringList second = entries(menuOn(0));
        choose(menuOn(0), {"Inspect properties"});
        // Read now, because the box no longer exists once the application has been deleted.
        const bool shown = propertiesBox().box().isVisible();
        // The editor and the algorithm go first, while the application they depend on still
        // exists.
        editor.reset();
        algorithm.reset();
        delete QCoreApplication::instance();
        const QStringList builtIn{"Copy to clipboard", "Inspect properties", "Set identifier"};
        const bool ordered = first == QStringList{"Remove", "early"} + builtIn &&
                             second == QStringList{"Remove", "early"} + builtIn + QStringList{"late"};
        // After the application's end the features must report no box, which shows that it was not
        // left behind for the static objects' destruction.
        std::exit(ordered && shown && !features.propertiesBox() ? 0 : 1);
    }
};

TEST_F(StructureMenuProcessTest, OutsideEntriesComeByWhenTheyWereAddedAndTheBoxGoesWithTheApplication)
{
    // In this style gtest starts the test program anew for the child instead of only forking, so
    // the list of entries begins fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(addEntriesInspectAndEndTheApplication(), testing::ExitedWithCode(0), "");
}
}    // namespace
