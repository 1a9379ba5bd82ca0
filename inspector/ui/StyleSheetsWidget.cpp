/*
 * Shows a list of style sheets above a stack of two pages: one property editor per rule, or one
 * sheet as plain text. Selecting a row loads its rules through onSelectionChanged(), and an edit
 * in a rule editor goes back through onRuleEdited() and on to the model. Opening a sheet as text
 * sets m_editing and m_openedRow, which decide whether a change of selection has to ask first and
 * where Save writes. The sheets belong to the model and are fetched again by row each time, so no
 * pointer to one is kept between calls.
 */
#include "inspector/ui/StyleSheetsWidget.h"

#include "platform/core/Log.h"
#include "platform/core/SignalBlocker.h"
#include "platform/ui/ModalDialogs.h"
#include "platform/ui/PropertiesWidget.h"
#include "style/StyleSheet.h"
#include "inspector/ui/StyleSheetListModel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace RivizedPlugin::detail
{
namespace
{
using Revududu::Properties;

// Empty for a null sheet and for one without a "name" parameter, so callers can pass the result of
// getEntry() straight in. This is the parameter, not sheet->name(), which
// saveEditedStyleSheetIfValid() carries over separately.
std::optional<std::string> sheetName(const Properties* sheet)
{
    std::string name;
    if (sheet && sheet->param("name", name))
        return name;
    return std::nullopt;
}
}    // namespace

StyleSheetsWidget::StyleSheetsWidget(StyleSheetListModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Has to come first: the connections below need the child widgets, and the list gets the
    // selection model used here when buildLayout() calls setModel().
    buildLayout();
    connect(m_list, &QListView::customContextMenuRequested, this, &StyleSheetsWidget::showContextMenu);
    connect(m_cancelButton, &QPushButton::clicked, this, &StyleSheetsWidget::cancelTextEditing);
    connect(m_saveButton, &QPushButton::clicked, this, &StyleSheetsWidget::save);
    // This connection alone drives the Save button after construction, so code that loads or
    // stores the text only has to set the document's modified flag.
    connect(m_textEditor->document(), &QTextDocument::modificationChanged, m_saveButton, &QPushButton::setEnabled);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StyleSheetsWidget::onSelectionModelChanged);
    m_model.signalChanged.connect(static_cast<const Revududu::SignalReceiver*>(this), [this] { onModelRefreshed(); });
}

StyleSheetsWidget::~StyleSheetsWidget() = default;

void StyleSheetsWidget::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    m_list = new QListView(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setModel(&m_model);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_list);
    layout->addWidget(m_stack);

    m_propertiesPage = new QWidget(m_stack);
    m_propertiesPage->setStyleSheet("margin: 0px;");
    // Left empty here; onSelectionChanged() reaches it through m_propertiesPage->layout() to add
    // and remove the rule boxes.
    new QVBoxLayout(m_propertiesPage);
    m_stack->addWidget(m_propertiesPage);

    m_editorPage = new QWidget(m_stack);
    auto* editorLayout = new QVBoxLayout(m_editorPage);
    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton("Cancel", m_editorPage);
    m_saveButton = new QPushButton("Save", m_editorPage);
    // Enabled while the text differs from what was loaded or saved.
    m_saveButton->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    editorLayout->addLayout(buttons);
    m_textEditor = new QPlainTextEdit(m_editorPage);
    m_textEditor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    editorLayout->addWidget(m_textEditor);
    m_stack->addWidget(m_editorPage);
    m_stack->setCurrentWidget(m_propertiesPage);
}

void StyleSheetsWidget::showContextMenu(const QPoint& position)
{
    // The position is in viewport coordinates, which is why it is mapped to the screen through the
    // viewport below. A click beneath the last row gives an invalid index and no menu.
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    QMenu menu(m_list);
    QAction* open = menu.addAction("Open in text editor");
    if (Revududu::ModalDialogs::exec(menu, m_list->viewport()->mapToGlobal(position)) == open)
        openInTextEditor(index.row());
}

// Remembers the row as well as the text, because the row under the context menu need not be the
// selected one.
void StyleSheetsWidget::openInTextEditor(int row)
{
    m_editing = true;
    m_openedRow = row;
    StyleSheet sheet;
    sheet.configure(m_model.getEntry(row));
    m_textEditor->setPlainText(QString::fromStdString(sheet.toText(true)));
    // Makes the loaded text the baseline: Save stays disabled, and the row can be left without a
    // question until the user types.
    m_textEditor->document()->setModified(false);
    m_stack->setCurrentWidget(m_editorPage);
}

void StyleSheetsWidget::cancelTextEditing()
{
    // The text itself stays in the document until the next sheet is opened. Clearing the flag is
    // what drops it, since tryFinishTextEditing() then no longer asks about it.
    m_editing = false;
    showPropertiesPage();
}

void StyleSheetsWidget::save()
{
    const bool modified = m_textEditor->document()->isModified();
    // Looked up before the attempt, because saveEditedStyleSheetIfValid() returns false both for a
    // missing sheet and for text that does not parse, and only the second calls for the dialog
    // below.
    const bool sheetGone = modified && !m_model.getEntry(m_openedRow);
    if (saveEditedStyleSheetIfValid(m_list->selectionModel()))
    {
        m_editing = false;
        m_model.syncChangesToAlgorithm();
        showPropertiesPage();
        return;
    }
    // The text may be fine; there is just no sheet left to write it into. Keep it open.
    if (sheetGone)
        return;
    QMessageBox box(QMessageBox::Question, "Invalid style sheet", "Discard changes or return to editor?",
                    QMessageBox::NoButton, this);
    QPushButton* discard = box.addButton("Discard changes", QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton("Return to editor", QMessageBox::RejectRole);
    box.setDefaultButton(back);
    // Any other answer changes nothing: the text, its modified flag and m_editing stay, so the
    // user can correct the text and save again.
    if (Revududu::ModalDialogs::exec(box) == discard)
    {
        m_editing = false;
        showPropertiesPage();
    }
}

bool StyleSheetsWidget::saveEditedStyleSheetIfValid(const QItemSelectionModel*) const
{
    QTextDocument* document = m_textEditor->document();
    if (!document->isModified())
    {
        document->setModified(false);
        return true;
    }
    // Into the sheet that was opened, not the one selected now: the two differ when the text
    // was opened from the context menu of another row.
    Properties* sheet = m_model.getEntry(m_openedRow);
    if (!sheet)
    {
        Revududu::Log::error("", "No properties");
        return false;
    }
    // The name is copied and the text parsed before the sheet is touched. Text that does not parse
    // therefore leaves the sheet as it was, and the name outlives the replacement below.
    const std::optional<std::string> name = sheetName(sheet);
    const std::optional<StyleSheet> parsed = StyleSheet::fromText(m_textEditor->toPlainText().toStdString());
    if (!parsed)
        return false;
    // Starting from an empty object with the same name and attributes removes the old rules and
    // parameters; otherwise a rule deleted in the text could survive in the sheet. Assigning into
    // *sheet keeps the model's object in place.
    Properties cleared(sheet->name());
    cleared.setAttributes(sheet->attributes());
    *sheet = std::move(cleared);
    parsed->configuration(sheet);
    // Set after the parsed configuration is written, so the sheet's earlier name wins over
    // whatever the text produced.
    if (name)
        sheet->setParam("name", *name);
    document->setModified(false);
    return true;
}

void StyleSheetsWidget::onSelectionModelChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The selection has already changed when this slot runs, so a refusal has to be undone rather
    // than prevented. The model's current row has not moved yet, as only onSelectionChanged() sets
    // it.
    if (!deselected.indexes().isEmpty() && !tryFinishTextEditing(deselected.indexes().first()))
    {
        // Without the blocker, selecting the old row again would call this slot anew and could ask
        // the user a second time.
        const QSignalBlocker quiet(m_list->selectionModel());
        m_list->selectionModel()->setCurrentIndex(deselected.indexes().first(), QItemSelectionModel::ClearAndSelect);
        return;
    }
    onSelectionChanged(selected, true);
}

bool StyleSheetsWidget::tryFinishTextEditing(const QModelIndex& leaving)
{
    if (!m_editing)
        return true;
    if (m_textEditor->document()->isModified())
    {
        QMessageBox box(QMessageBox::Question, "Unsaved Changes", "Discard unsaved changes?",
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        QAbstractButton* answer = Revududu::ModalDialogs::exec(box);
        // A dialog closed without a button counts as a refusal, so the text is discarded only on
        // an explicit Yes.
        if (!answer || box.standardButton(answer) != QMessageBox::Yes)
            return false;
        Revududu::Log::logLazily(Revududu::Log::Info, "", [&] {
            return "[" + sheetName(m_model.getEntry(leaving.row())).value_or("") +
                   "] Discarding unsaved changes in the text editor.";
        });
    }
    m_editing = false;
    showPropertiesPage();
    return true;
}

void StyleSheetsWidget::onModelRefreshed()
{
    // Reloads without the reset, then tells listeners, who thus find the editors already showing
    // the refreshed rules.
    onSelectionChanged(m_list->selectionModel()->selection(), false);
    signalChanged.emitSignal();
}

void StyleSheetsWidget::onSelectionChanged(const QItemSelection& selected, bool reset)
{
    // The fallback when nothing is selected, for example after a refresh that lost the selection.
    int row = m_model.currentRow();
    if (!selected.indexes().isEmpty())
    {
        row = selected.indexes().first().row();
        m_model.setCurrentRow(row);
    }
    const Properties* sheet = m_model.getEntry(row);
    if (!sheet)
        return;
    const std::vector<Properties*> rules = sheet->subPropertiesAll("styleRules");

    // Editors are reused and only their number is adjusted: with two editors and five rules, three
    // are added here; with five editors and two rules, the loop after this one removes the last
    // three.
    while (std::size_t(m_ruleEditors.size()) < rules.size())
    {
        auto* box = new QGroupBox(m_propertiesPage);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setSpacing(0);
        auto* editor = new Revududu::PropertiesWidget(nullptr, box);
        editor->setSplitCamelCase(false);
        boxLayout->addWidget(editor);
        m_propertiesPage->layout()->addWidget(box);
        m_ruleEditors.append(editor);
        // Captures the editor and not its position; onRuleEdited() looks the position up when the
        // edit happens.
        connect(editor, &Revududu::PropertiesWidget::parameterChanged, this,
                [this, editor](const std::string&) { onRuleEdited(editor); });
    }
    while (std::size_t(m_ruleEditors.size()) > rules.size())
    {
        // The parent is the group box, which owns the editor, so deleting the box removes both.
        // Deletion waits for the event loop, in case one of the editor's own signals is still
        // being handled; hiding makes the box vanish at once.
        QWidget* box = m_ruleEditors.takeLast()->parentWidget();
        m_propertiesPage->layout()->removeWidget(box);
        box->hide();
        box->deleteLater();
    }

    for (std::size_t i = 0; i < rules.size(); ++i)
    {
        Revududu::PropertiesWidget* editor = m_ruleEditors[int(i)];
        // A parameterChanged sent while loading would run onRuleEdited() and store a partly loaded
        // editor into the rule.
        const QSignalBlocker quietQt(editor);
        const Revududu::SignalBlocker quietHost(editor->signalChanged);
        if (reset)
        {
            const Properties nothing;
            editor->load(&nothing);
        }
        editor->load(rules[i]);
    }
}

void StyleSheetsWidget::onRuleEdited(Revududu::PropertiesWidget* editor)
{
    // Editor and rule are matched by order alone: the third editor stands for the third
    // "styleRules" entry. The position is -1 for an editor no longer in the list, and the range
    // check below also catches a sheet that has lost rules since the last load.
    const int position = int(m_ruleEditors.indexOf(editor));
    Properties* sheet = m_model.getEntry(m_model.currentRow());
    if (!sheet)
        return Revududu::Log::error("", "No properties");
    const std::vector<Properties*> rules = sheet->subPropertiesAll("styleRules");
    if (position < 0 || std::size_t(position) >= rules.size())
        return Revududu::Log::error("", "Invalid index for current entry: " + std::to_string(position));
    editor->store(*rules[std::size_t(position)]);
    m_model.syncChangesToAlgorithm();
}

// Switches the page only. Callers clear m_editing first, or the next change of selection would
// still treat a text as open.
void StyleSheetsWidget::showPropertiesPage()
{
    m_stack->setCurrentWidget(m_propertiesPage);
}
}    // namespace RivizedPlugin::detail
