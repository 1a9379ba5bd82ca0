/*
 * Builds the sequence editor and keeps list, model and delegate in step. The insert buttons work
 * out a row from the selection and hand it to insertAt, which changes the model, makes room in the
 * delegate's panel list and opens the new panel, in that order. When the registration announces a
 * changed sequence, refresh discards the panels and makes them all again.
 */
#include "registration/ui/RegistrationSequenceWidget.h"

#include "registration/ASCRegistration.h"
#include "registration/ui/RegistrationSequenceItemDelegate.h"
#include "registration/ui/RegistrationSequenceModel.h"
#include "registration/ui/SequenceListSelection.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace Revududu::detail
{
RegistrationSequenceWidget::RegistrationSequenceWidget(ASCRegistration& registration, QWidget* parent)
    : QWidget(parent)
    , m_view(new QListView)
    , m_model(new RegistrationSequenceModel(registration, this))
    , m_delegate(new RegistrationSequenceItemDelegate(*m_model, registration, m_view))
{
    // Rows are as high as their panels, so scrolling by whole items would jump past the content of
    // an expanded one.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    registration.registrationSequenceChanged.connect(this, [this] { refresh(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("Registration sequence", this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 5, 0, 0);
    group->setStyleSheet("QGroupBox { border: 1px solid gray; border-radius: 3px; margin-top: 1.0em; padding: 0px } "
                         "QGroupBox::title { subcontrol-origin: margin; left: 1px; padding: 0 0px; }");

    m_chooser = new QComboBox;
    for (const std::string& identifier : registration.methodFactory().identifiers())
        m_chooser->addItem(QString::fromStdString(identifier));
    auto* after = new QPushButton("Insert after");
    auto* before = new QPushButton("Insert before");
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->addWidget(m_chooser);
    rowLayout->addWidget(after);
    rowLayout->addWidget(before);
    groupLayout->addWidget(row);
    connect(before, &QPushButton::clicked, this, [this] { insertBefore(); });
    connect(after, &QPushButton::clicked, this, [this] { insertAfter(); });
    layout->addWidget(group);

    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Model and delegate are set before openEditors: the panels connect to the selection model
    // that setModel creates, and the editors come from the delegate in place at that time.
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    groupLayout->addWidget(m_view);
    m_view->viewport()->update();
    openEditors();
    selectLastRowLater(*m_view);
}

RegistrationSequenceWidget::~RegistrationSequenceWidget() = default;

void RegistrationSequenceWidget::openEditors()
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_view->openPersistentEditor(m_model->index(row));
}

void RegistrationSequenceWidget::refresh()
{
    // Cleared before the reset so that openEditors gets new panels for the new methods; entries
    // left over would be reused for whatever method now has their row.
    m_delegate->clearPanels();
    m_model->refresh();
    openEditors();
    m_view->doItemsLayout();
    selectLastRowLater(*m_view);
}

int RegistrationSequenceWidget::selectedRow() const
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

bool RegistrationSequenceWidget::insertAt(int row)
{
    // The chooser shows the factory's identifiers unchanged, so its text serves directly as the
    // key for the new method.
    const std::string identifier = m_chooser->currentText().toStdString();
    const int before = m_model->rowCount();
    if (row < 0 || row > before)
        return false;
    const bool inserted = m_model->insertRow(identifier, row);
    // A method the factory could not make still takes the row (as a placeholder): it gets a
    // panel too, so that every later row keeps its own.
    if (m_model->rowCount() > before)
    {
        // Shifts the later panels down before the editor is opened; otherwise createEditor would
        // find the next method's panel at this row and refill it.
        m_delegate->insertEmptyEntry(row);
        m_view->openPersistentEditor(m_model->index(row));
        m_view->doItemsLayout();
    }
    return inserted;
}

void RegistrationSequenceWidget::insertBefore()
{
    if (m_model->rowCount() == 0)
    {
        if (insertAt(0))
            selectRow(*m_view, 0);
        return;
    }
    // The selection stays with the method it was on: with row 2 selected, the new one takes row 2
    // and the selected one moves to row 3. Further clicks thus line up methods in click order
    // ahead of it.
    if (const int selected = selectedRow(); selected >= 0)
        insertAt(selected);
}

void RegistrationSequenceWidget::insertAfter()
{
    if (m_model->rowCount() == 0)
    {
        if (insertAt(0))
            selectRow(*m_view, 0);
        return;
    }
    // The new row becomes the selected one, so repeated clicks build the sequence downwards: from
    // row 0, two insertions land at rows 1 and 2. If the factory fails, the selection stays where
    // it was.
    if (const int selected = selectedRow(); selected >= 0 && insertAt(selected + 1))
        selectRow(*m_view, selected + 1);
}
}    // namespace Revududu::detail
