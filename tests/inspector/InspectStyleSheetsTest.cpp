/*
 * Drives the style sheet inspector through its real widgets: a list of sheets, a property page
 * with one editor per rule, and a text editor on the second page of a stack. The fixture fills the
 * display options of a collection with small sheets, opens the controller on them and registers
 * answers for modal menus and boxes before triggering them. Edits go from the widgets through the
 * model into the options; changes made to the options directly have to come back to the widgets.
 * Model resets after a tick in the list arrive through the event loop, so tests call settle()
 * before looking at what follows from them.
 */
#include "display/ASCDisplayOptions.h"
#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/ScopedModalAnswers.h"
#include "inspector/InspectStyleSheetsAlgorithm.h"
#include "inspector/ui/InspectStyleSheetsController.h"
#include "inspector/ui/StyleSheetListModel.h"
#include "inspector/ui/StyleSheetsWidget.h"

#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace RivizedPlugin;
using namespace Revududu;
using RivizedPlugin::detail::StyleSheetListModel;
using RivizedPlugin::detail::StyleSheetsWidget;

namespace
{
// Finds the first descendant of type T, or null. It goes by dynamic_cast, so T needs no Qt
// meta-object of its own, which findChild would rely on.
template <class T>
T* child(QObject& parent)
{
    for (QObject* object : parent.findChildren<QObject*>())
        if (auto* found = dynamic_cast<T*>(object))
            return found;
    return nullptr;
}

// Gives the box's own button for a standard role, for use as the return value of a message box
// answer.
QAbstractButton* standardAnswer(QMessageBox& box, QMessageBox::StandardButton button)
{
    return box.button(button);
}

class InspectStyleSheetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Small sheets of the tests' own under the built-in names.
        for (StyleSheet& sheet : options().styleSheets)
            while (!sheet.styleRules.empty())
                sheet.styleRules.eraseImpl(sheet.styleRules.begin());
        // Sheet 0 ends up with three rules in the order "*", "Meshes", "Planes"; tests rely on
        // that count and on "Meshes" being at index 1.
        StyleSheet& defaults = options().styleSheets[0];
        defaults.appendOrModify("*"_sel, [](Properties& d) { d.setParam("alpha", std::string("1")); });
        defaults.appendOrModify("Meshes"_sel, [](Properties& d) { d.setParam("alpha", std::string("0.5")); });
        // Flags typed as the configuration types them, so that the sheets' texts stay as they are
        // when the inspector writes the sheets back.
        defaults.appendOrModify("Planes"_sel, [](Properties& d) {
            d.setParam("visibility", false);
            d.setParamType("visibility", PropertiesDetail::Flag);
        });
        options().styleSheets[1].appendOrModify("*:focus"_sel, [](Properties& d) {
            d.setParam("visibility_outline", true);
            d.setParamType("visibility_outline", PropertiesDetail::Flag);
        });

        // The sheets are filled before the controller is initialised, so the widgets start from
        // the tests' rules and the filling causes no model resets that would be counted.
        controller.setDisplayWidget(&display);
        controller.init();
        // The list is shown at a real size because openInTextEditor() takes a position from a
        // row's rectangle.
        controller.resize(400, 800);
        controller.show();
        widget = child<StyleSheetsWidget>(controller);
        model = child<StyleSheetListModel>(controller);
        list = controller.findChild<QListView*>();
        text = controller.findChild<QPlainTextEdit*>();
        stack = controller.findChild<QStackedWidget*>();
        // The tests dereference these pointers without further checks, so a missing child has to
        // stop the test here.
        ASSERT_TRUE(widget && model && list && text && stack);
        // Counting starts after the set-up, since tests compare resets with exact numbers.
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        settle();
    }

    ASCDisplayOptions& options() { return collection.components().getOrCreate<ASCDisplayOptions>(); }

    // Runs the event loop several times, so that events posted while others are handled get their
    // turn too, such as the model reset that follows a tick.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Moves the current row and the selection together, as a click on the row would.
    void select(int row)
    {
        list->selectionModel()->setCurrentIndex(model->index(row), QItemSelectionModel::ClearAndSelect);
    }

    // Opens a row's text through the context menu. The menu answer has to be registered before the
    // request is emitted, because the menu is modal and is answered while the signal is handled.
    // The row is found from the position alone, so the selection stays where it was.
    void openInTextEditor(int row)
    {
        answers.onMenu(ScopedModalAnswers::chooseAction("Open in text editor"));
        emit list->customContextMenuRequested(list->visualRect(model->index(row)).center());
    }

    // Finds a button by its exact caption, or gives null if there is none.
    QPushButton* button(const QString& caption)
    {
        for (QPushButton* candidate : controller.findChildren<QPushButton*>())
            if (candidate->text() == caption)
                return candidate;
        return nullptr;
    }

    // Page 1 of the stack is the text editor, page 0 the property page.
    bool editing() const { return stack->currentIndex() == 1; }

    /// The rule editors on the property page, in order.
    std::vector<PropertiesWidget*> ruleEditors() const
    {
        // Layout items without a widget, such as spacers, are skipped. The search takes direct
        // children of a rule's box only, so property widgets nested deeper are not mistaken for
        // another rule. Tests fetch the list again after a row change or a reset, because the
        // editors follow the sheet shown.
        std::vector<PropertiesWidget*> editors;
        QLayout* page = stack->widget(0)->layout();
        for (int i = 0; i < page->count(); ++i)
            if (QWidget* box = page->itemAt(i)->widget())
                editors.push_back(box->findChild<PropertiesWidget*>(QString(), Qt::FindDirectChildrenOnly));
        return editors;
    }

    std::string ruleSelector(const PropertiesWidget* editor) const
    {
        // The editor writes its content into an empty Properties object, from which the selector
        // is read; the result is an empty string if there is none.
        Properties shown;
        editor->store(shown);
        std::string selector;
        shown.param("selector", selector);
        return selector;
    }

    // The order of these members matters: the algorithm refers to the collection and the
    // controller to the algorithm and the display. Members are destroyed in reverse, so the
    // controller goes before what it refers to.
    GenericASC collection;
    InspectStyleSheetsAlgorithm algorithm{collection};
    DisplayWidget display;
    InspectStyleSheetsController controller{&algorithm};
    ScopedModalAnswers answers;
    StyleSheetsWidget* widget = nullptr;
    StyleSheetListModel* model = nullptr;
    QListView* list = nullptr;
    QPlainTextEdit* text = nullptr;
    QStackedWidget* stack = nullptr;
    int resets = 0;
};
}    // namespace

TEST_F(InspectStyleSheetsTest, ListsTheSheetsByNameWithTheirEnabledState)
{
    ASSERT_EQ(model->rowCount(), 5);
    const QStringList names = {"Default Values", "Revududu System Selection behavior",
                               "Revududu System Projective visualization", "Revududu System Default Rivized Colors",
                               "Revududu System Hidden Attributes"};
    for (int row = 0; row < 5; ++row)
    {
        EXPECT_EQ(model->data(model->index(row), Qt::DisplayRole).toString(), names[row]);
        EXPECT_EQ(model->data(model->index(row), Qt::CheckStateRole).toInt(), Qt::Checked);
        // The sum of Qt's flags for selectable (1), user-checkable (16) and enabled (32). Editable
        // (2) is not in it, so names cannot be changed in the list.
        EXPECT_EQ(int(model->flags(model->index(row))), 49);
    }
    // Row 5 is one past the end. Neither data() nor getEntry() may fail on a row outside the list:
    // they give an invalid variant and null.
    EXPECT_FALSE(model->data(model->index(5), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->data(model->index(0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->getEntry(5), nullptr);
    EXPECT_EQ(model->getEntry(-1), nullptr);

    // A sheet without a name still needs a visible row, so the list shows a placeholder.
    model->getEntry(2)->removeParam("name");
    EXPECT_EQ(model->data(model->index(2), Qt::DisplayRole).toString(), "MISSING NAME");
}

TEST_F(InspectStyleSheetsTest, ConfigurationHoldsOnlyTheSheets)
{
    Properties configuration;
    algorithm.configuration(&configuration);
    // The sheets are sub-properties and nothing else is stored: no plain parameters, and the full
    // list of sub-properties is as long as the list of sheets.
    EXPECT_TRUE(configuration.paramNames().empty());
    EXPECT_EQ(configuration.subPropertiesAll("StyleSheets").size(), 5u);
    EXPECT_EQ(configuration.subPropertiesList().size(), 5u);

    algorithm.compute();
    EXPECT_TRUE(algorithm.takeOutput().empty());
}

TEST(InspectStyleSheetsAlgorithmTest, IsCompatibleWithOneCollectionOnly)
{
    GenericASC collection;
    SharedImageSet images;
    // With null as second argument the call just answers whether the data fits and creates
    // nothing.
    EXPECT_FALSE(InspectStyleSheetsAlgorithm::createCompatible(DataList{&collection, &images}, nullptr));
    EXPECT_FALSE(InspectStyleSheetsAlgorithm::createCompatible(DataList{&images}, nullptr));
    EXPECT_FALSE(InspectStyleSheetsAlgorithm::createCompatible(DataList{}, nullptr));
    Algorithm* created = nullptr;
    EXPECT_TRUE(InspectStyleSheetsAlgorithm::createCompatible(DataList{&collection}, &created));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(&dynamic_cast<InspectStyleSheetsAlgorithm*>(created)->collection(), &collection);
    // The caller owns the algorithm that createCompatible hands out.
    delete created;
}

TEST_F(InspectStyleSheetsTest, UntickingARowDisablesTheSheetRedrawsAndResetsTheModelLater)
{
    // A row is selected first, so that the reset further down has a current row and a property
    // page to restore.
    select(0);
    ASSERT_EQ(ruleEditors().size(), 3u);
    const int updates = display.updateCount();

    EXPECT_TRUE(model->setData(model->index(1), Qt::Unchecked, Qt::CheckStateRole));
    // The option and the redraw follow at once, within setData. The model reset has to wait until
    // the event loop runs, because resetting a model inside its own setData would pull the rows
    // from under the view that is calling.
    EXPECT_FALSE(options().styleSheets[1].enabled.value());
    EXPECT_GT(display.updateCount(), updates);
    EXPECT_EQ(resets, 0) << "not while the user's event is handled";

    settle();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model->data(model->index(1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A reset clears a view's selection, so the current row and its rule editors have to be put
    // back afterwards.
    EXPECT_EQ(model->currentRow(), 0);
    const std::vector<PropertiesWidget*> editors = ruleEditors();
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_EQ(ruleSelector(editors[1]), "Meshes");

    // Three refusals: a role other than the check state, a row outside the list, and an invalid
    // index.
    EXPECT_FALSE(model->setData(model->index(1), Qt::Checked, Qt::DisplayRole));
    EXPECT_FALSE(model->setData(model->index(9), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model->setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(InspectStyleSheetsTest, RuleEditsReachTheDisplayOptionsAndEditorsFollowTheRuleCount)
{
    select(0);
    std::vector<PropertiesWidget*> editors = ruleEditors();
    ASSERT_EQ(editors.size(), 3u);
    auto* alpha = qobject_cast<QLineEdit*>(editors[1]->editor("Declarations/alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->text(), "0.5");
    alpha->setText("0.25");
    // QLineEdit does not emit editingFinished on setText, so the test emits it to commit the
    // value.
    emit alpha->editingFinished();

    std::string value;
    // The edit has to arrive in two places: the rule in the display options and the model's own
    // entry for the sheet. If they differed, a later write-back from the model would undo the
    // edit.
    EXPECT_TRUE(options().styleSheets[0].styleRules[1].declarations().param("alpha", value));
    EXPECT_EQ(value, "0.25");
    EXPECT_TRUE(model->getEntry(0)->subPropertiesAll("styleRules")[1]->param("Declarations/alpha", value));
    EXPECT_EQ(value, "0.25");

    // Pending events from the edit are handled before the row changes, so that they do not act on
    // the next sheet's editors.
    settle();
    select(1);
    editors = ruleEditors();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(ruleSelector(editors[0]), "*:focus");
    // SetUp left sheet 2 without rules, so the page must drop the editors of the sheet shown
    // before.
    select(2);
    EXPECT_TRUE(ruleEditors().empty());
}

TEST_F(InspectStyleSheetsTest, UnchangedTextSavesNothing)
{
    select(0);
    openInTextEditor(0);
    ASSERT_TRUE(editing());
    EXPECT_EQ(text->toPlainText().toStdString(), options().styleSheets[0].toText(true));
    EXPECT_FALSE(button("Save")->isEnabled());
    const std::string before = options().styleSheets[0].toText(false);

    // The signal is emitted directly because click() does nothing on a disabled button. Even then
    // Save just closes the editor, without a question and without touching the sheet.
    emit button("Save")->clicked();
    EXPECT_FALSE(editing());
    EXPECT_TRUE(answers.boxes().empty());
    EXPECT_EQ(options().styleSheets[0].toText(false), before);
    EXPECT_EQ(answers.menus(), std::vector<QStringList>{QStringList{"Open in text editor"}});
}

TEST_F(InspectStyleSheetsTest, InvalidTextAsksWhetherToDiscardOrReturn)
{
    select(0);
    openInTextEditor(0);
    // Inserting text marks the document as modified, which is what enables Save.
    text->insertPlainText("not a rule");
    EXPECT_TRUE(button("Save")->isEnabled());

    // The answer is registered before Save is pressed, because the box is modal and opens within
    // the click.
    answers.onMessageBox(ScopedModalAnswers::clickButton("Return to editor"));
    emit button("Save")->clicked();
    ASSERT_EQ(answers.boxes().size(), 1u);
    const ScopedModalAnswers::ShownBox& box = answers.boxes()[0];
    EXPECT_EQ(box.title, "Invalid style sheet");
    EXPECT_EQ(box.text, "Discard changes or return to editor?");
    EXPECT_EQ(box.icon, int(QMessageBox::Question));
    EXPECT_TRUE(box.buttons.contains("Discard changes") && box.buttons.contains("Return to editor"));
    EXPECT_EQ(box.defaultButton, "Return to editor");
    // After "Return to editor" nothing may be lost: the page, the modified mark and the invalid
    // text all stay.
    EXPECT_TRUE(editing());
    EXPECT_TRUE(text->document()->isModified());
    EXPECT_TRUE(text->toPlainText().contains("not a rule"));

    const std::string before = options().styleSheets[0].toText(false);
    answers.onMessageBox(ScopedModalAnswers::clickButton("Discard changes"));
    emit button("Save")->clicked();
    EXPECT_EQ(answers.boxes().size(), 2u);
    EXPECT_FALSE(editing());
    // Discarding leaves the sheet with the rules it had; no part of the invalid text may get in.
    EXPECT_EQ(options().styleSheets[0].toText(false), before);

    openInTextEditor(0);
    EXPECT_FALSE(text->toPlainText().contains("not a rule")) << "opening loads the sheet afresh";
    emit button("Cancel")->clicked();
    EXPECT_FALSE(editing());
}

TEST_F(InspectStyleSheetsTest, SavingReplacesTheRulesKeepsTheNameAndEnablesTheSheet)
{
    // The sheet is disabled first, as otherwise the test could not tell that saving enables it.
    options().styleSheets[3].enabled.setValue(false);
    settle();
    select(3);
    openInTextEditor(3);
    text->setPlainText("Meshes#L1 { color: #00FF00 }\nPlanes { visibility: TRUE }");
    // setPlainText leaves the document unmodified, and Save ignores unmodified text, so the mark
    // is set by hand.
    text->document()->setModified(true);
    emit button("Save")->clicked();

    EXPECT_FALSE(editing());
    const StyleSheet& sheet = options().styleSheets[3];
    // The text holds rules but no name, so the name has to be kept from the sheet that is
    // replaced.
    EXPECT_EQ(sheet.name.value(), "Revududu System Default Rivized Colors");
    EXPECT_TRUE(sheet.enabled.value());
    ASSERT_EQ(sheet.styleRules.size(), 2u);
    EXPECT_EQ(sheet.styleRules[0].selector().str(), "Meshes#L1");
    std::string color;
    sheet.styleRules[0].declarations().param("color", color);
    // The hexadecimal colour is stored as red, green, blue and alpha from 0 to 1: 00, FF, 00
    // become 0, 1, 0, and the opacity not given becomes 1.
    EXPECT_EQ(color, "0 1 0 1");
    EXPECT_TRUE(answers.boxes().empty());
}

// The text is read from the row under the pointer, which need not be the selected row: Save
// must write into the row it was read from.
TEST_F(InspectStyleSheetsTest, SaveWritesIntoTheOpenedSheetNotTheSelectedOne)
{
    select(0);
    const std::string defaults = options().styleSheets[0].toText(false);
    // Row 1 is opened while row 0 stays selected, so the opened row and the current row differ
    // when Save is pressed.
    openInTextEditor(1);
    text->setPlainText("Images:focus { visibility: true }");
    text->document()->setModified(true);
    emit button("Save")->clicked();

    EXPECT_FALSE(editing());
    EXPECT_EQ(options().styleSheets[0].toText(false), defaults);
    ASSERT_EQ(options().styleSheets[1].styleRules.size(), 1u);
    EXPECT_EQ(options().styleSheets[1].styleRules[0].selector().str(), "Images:focus");
    EXPECT_EQ(options().styleSheets[1].name.value(), "Revududu System Selection behavior");
}

TEST_F(InspectStyleSheetsTest, SaveIntoASheetThatIsGoneWritesNothingAndKeepsTheEditorOpen)
{
    select(0);
    // Row 4 is the last of five sheets and will be beyond the end once two are left.
    openInTextEditor(4);
    text->setPlainText("Meshes { visibility: false }");
    text->document()->setModified(true);

    // The sheets are replaced from elsewhere while the text is open.
    Properties two;
    ASCDisplayOptions other;
    other.configuration(&two);
    // Starts from the full configuration of fresh options and removes sheets from the back until
    // two remain, so rows 0 and 1 still exist and row 4 does not.
    while (two.subPropertiesAll("StyleSheets").size() > 2)
        two.deleteSubProperty(two.subPropertiesAll("StyleSheets").back());
    options().configure(&two);
    ASSERT_EQ(model->rowCount(), 2);
    // Taken after the replacement, so the comparison at the end shows whether Save wrote into one
    // of the remaining sheets.
    const std::vector<std::string> texts = {options().styleSheets[0].toText(false), options().styleSheets[1].toText(false)};

    ScopedLogCapture log;
    emit button("Save")->clicked();
    ASSERT_EQ(log.messages(Log::Error).size(), 1u);
    EXPECT_EQ(log.messages(Log::Error)[0].text, "No properties");
    EXPECT_TRUE(answers.boxes().empty());
    // With no sheet to write to, the editor stays open and modified, so the user's text is not
    // lost.
    EXPECT_TRUE(editing());
    EXPECT_TRUE(text->document()->isModified());
    ASSERT_EQ(options().styleSheets.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(options().styleSheets[i].toText(false), texts[i]) << i;
}

TEST_F(InspectStyleSheetsTest, LeavingModifiedTextAsksFirst)
{
    select(1);
    openInTextEditor(1);
    text->insertPlainText("Meshes { a: 1 }\n");

    bool cancelIsTheDefault = false;
    // The answer notes whether Cancel is the default button while the box is still there, then
    // presses Cancel.
    answers.onMessageBox([&cancelIsTheDefault](QMessageBox& box) {
        cancelIsTheDefault = box.defaultButton() == box.button(QMessageBox::Cancel);
        return standardAnswer(box, QMessageBox::Cancel);
    });
    int selectionChanges = 0;
    const auto counting = QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged,
                                           [&selectionChanges] { ++selectionChanges; });
    select(0);
    QObject::disconnect(counting);
    // The user's move to row 0 is the one change counted. Going back to row 1 must not notify
    // again, or the question would be asked a second time.
    EXPECT_EQ(selectionChanges, 1) << "the old row is selected again without a notification";
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].title, "Unsaved Changes");
    EXPECT_EQ(answers.boxes()[0].text, "Discard unsaved changes?");
    EXPECT_EQ(answers.boxes()[0].buttons.size(), 2);
    EXPECT_TRUE(cancelIsTheDefault);
    // Cancel has to restore the view's current index, its selection and the model's row together;
    // if one of them stayed on row 0, list and editor would show different sheets.
    EXPECT_EQ(list->selectionModel()->currentIndex().row(), 1);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_EQ(model->currentRow(), 1);
    EXPECT_TRUE(editing());
    EXPECT_TRUE(text->toPlainText().contains("Meshes { a: 1 }"));

    ScopedLogCapture log;
    answers.onMessageBox([](QMessageBox& box) { return standardAnswer(box, QMessageBox::Yes); });
    select(0);
    EXPECT_EQ(answers.boxes().size(), 2u);
    const std::vector<Log::Message> information = log.messages(Log::Info);
    ASSERT_EQ(information.size(), 1u);
    // The message names the sheet whose text is dropped, not the one being selected.
    EXPECT_EQ(information[0].text, "[Revududu System Selection behavior] Discarding unsaved changes in the text editor.");
    EXPECT_EQ(information[0].category, "");
    EXPECT_FALSE(editing());
    EXPECT_EQ(model->currentRow(), 0);
    EXPECT_EQ(ruleEditors().size(), 3u);

    // An unmodified text is left without asking.
    openInTextEditor(0);
    // The count of boxes stays at 2, which shows that no question was asked.
    select(2);
    EXPECT_EQ(answers.boxes().size(), 2u);
    EXPECT_FALSE(editing());
}

TEST_F(InspectStyleSheetsTest, ChangesFromElsewhereReloadTheWidgetAndRedraw)
{
    select(0);
    int widgetChanges = 0;
    widget->signalChanged.connect([&widgetChanges] { ++widgetChanges; });
    const int updates = display.updateCount();
    options().styleSheets[0].appendOrModify("Splines"_sel, [](Properties& d) { d.setParam("visibility", true); });
    // There is no settle() here: a change that comes from the options resets the model at once,
    // unlike a tick in the list.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(widgetChanges, 1);
    EXPECT_GE(display.updateCount(), updates + 2) << "the options' change and the widget's reload";
    // The new "Splines" rule joins the three from SetUp, and the page shown picks it up without a
    // new selection.
    EXPECT_EQ(ruleEditors().size(), 4u);
}
