#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <QItemSelection>
#include <QList>
#include <QWidget>

class QItemSelectionModel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace Revududu
{
class PropertiesWidget;
}

namespace RivizedPlugin::detail
{
class StyleSheetListModel;

/// The inspector's widget: the list of sheets above either the property page of the selected
/// sheet (one property editor per rule) or a text editor holding one sheet in its text form.
///
/// Browsing: selecting a sheet shows its rules; an edit in a rule editor is written into that
/// rule and on to the display options at once. "Open in text editor" (context menu of a row)
/// shows that row's sheet as text; Save replaces that sheet's rules by the text when it reads
/// as a sheet (keeping the name; the text carries no "enabled", so the sheet ends enabled), and
/// asks whether to discard the text or go on editing when it does not; Cancel drops the text.
/// Leaving a modified text by selecting another row asks first, and a refusal selects the old
/// row again.
class StyleSheetsWidget : public QWidget, public Revududu::SignalReceiver
{
public:
    StyleSheetsWidget(StyleSheetListModel& model, QWidget* parent = nullptr);
    ~StyleSheetsWidget() override;

    /// Shows the rules of the first selected row (else of the model's current row, which a
    /// selected row becomes). With `reset`, the rule editors are cleared before they load.
    void onSelectionChanged(const QItemSelection& selected, bool reset);
    /// Whether the selection may leave the row: true when no text is open, or when it is
    /// unmodified or the user agrees to discard it (closing the editor); false otherwise.
    bool tryFinishTextEditing(const QModelIndex& leaving);
    /// Writes the edited text into the sheet opened in the editor when the text reads as a
    /// sheet; true also when there was nothing to write. The selection model is not consulted.
    bool saveEditedStyleSheetIfValid(const QItemSelectionModel* selectionModel) const;

    /// After the widget reloaded itself for a refresh of the model.
    Revududu::Signal signalChanged;

private:
    void buildLayout();
    void showContextMenu(const QPoint& position);
    void openInTextEditor(int row);
    void cancelTextEditing();
    void save();
    void onSelectionModelChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onModelRefreshed();
    void onRuleEdited(Revududu::PropertiesWidget* editor);
    void showPropertiesPage();

    QList<Revududu::PropertiesWidget*> m_ruleEditors;
    StyleSheetListModel& m_model;
    QListView* m_list;
    QStackedWidget* m_stack;
    QWidget* m_propertiesPage;
    QWidget* m_editorPage;
    QPlainTextEdit* m_textEditor;
    QPushButton* m_saveButton;
    QPushButton* m_cancelButton;
    bool m_editing = false;
    /// The row whose sheet the text editor holds: Save writes there, whatever is selected.
    int m_openedRow = -1;
};
}    // namespace RivizedPlugin::detail
