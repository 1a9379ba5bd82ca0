#pragma once

#include "platform/core/SignalReceiver.h"

#include <QWidget>

class QComboBox;
class QListView;
class QPushButton;

namespace Revududu
{
class ASCRegistration;
}

namespace Revududu::detail
{
class RegistrationSequenceItemDelegate;
class RegistrationSequenceModel;

/// The editor of a registration's method sequence: one collapsible panel per method, in
/// sequence order, each editing the method's parameters in place; a chooser of the
/// registration's method identifiers with "Insert after" and "Insert before" the selected
/// method; a close action on each panel removing its method. A sequence the registration
/// replaces or changes with notification is shown anew. The registration must outlive the
/// editor.
class RegistrationSequenceWidget : public QWidget, public SignalReceiver
{
    Q_OBJECT

public:
    RegistrationSequenceWidget(ASCRegistration& registration, QWidget* parent);
    ~RegistrationSequenceWidget() override;

    QListView& listView() const { return *m_view; }
    QComboBox& methodChooser() const { return *m_chooser; }
    RegistrationSequenceModel& model() const { return *m_model; }
    RegistrationSequenceItemDelegate& delegate() const { return *m_delegate; }

private:
    void refresh();
    /// Inserts the chosen method at that row; false when nothing was inserted.
    bool insertAt(int row);
    void insertBefore();
    void insertAfter();
    void openEditors();
    /// The first selected row, or -1.
    int selectedRow() const;

    QListView* m_view;
    RegistrationSequenceModel* m_model;
    RegistrationSequenceItemDelegate* m_delegate;
    QComboBox* m_chooser = nullptr;
};
}    // namespace Revududu::detail
