#pragma once

#include "platform/core/SignalReceiver.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <vector>

class QListView;

namespace Revududu
{
class ASCRegistration;
class ASCRegistrationMethod;
class ExpandableGroupBox;
class PropertiesWidget;
}

namespace Revududu::detail
{
class RegistrationSequenceModel;

/// Puts one panel over each row of a registration's sequence list, as the row's persistent
/// editor: a collapsible ExpandableGroupBox titled with the method's display name, holding an
/// editor of the method's parameters that writes every change into the method at once, and a
/// close action that removes the method.
///
/// Its Qt parent must be the list view showing the model. Entry i of the panel list belongs to
/// row i; the view owns the panels.
class RegistrationSequenceItemDelegate : public QStyledItemDelegate, public SignalReceiver
{
    Q_OBJECT

public:
    RegistrationSequenceItemDelegate(RegistrationSequenceModel& model, ASCRegistration& registration, QObject* parent);
    ~RegistrationSequenceItemDelegate() override;

    /// Draws nothing: the panels cover the rows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// The size hint of the row's panel; (0, 0) without one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// Forgets every panel (the view still owns them).
    void clearPanels() { m_panels.clear(); }
    /// Makes room for the panel of a row inserted at that position.
    void insertEmptyEntry(int row);
    /// The panel recorded for a row, or null.
    ExpandableGroupBox* panel(int row) const;

private:
    QListView& view() const;
    ExpandableGroupBox* newPanel(QWidget* parent, const QModelIndex& index) const;
    void setUpPanel(ExpandableGroupBox& panel, int row) const;
    void removeRowOf(ExpandableGroupBox& panel) const;
    void selectRowOf(QWidget& panel) const;
    /// The index of the row the panel is shown for; invalid for a panel no row shows.
    QModelIndex indexOf(const QWidget& panel) const;

    RegistrationSequenceModel& m_model;
    ASCRegistration& m_registration;
    // Filled by createEditor, which Qt declares const.
    mutable std::vector<QPointer<ExpandableGroupBox>> m_panels;
};
}    // namespace Revududu::detail
