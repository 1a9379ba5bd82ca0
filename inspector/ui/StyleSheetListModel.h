#pragma once

#include "platform/core/Properties.h"
#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <QAbstractListModel>

namespace RivizedPlugin
{
class InspectStyleSheetsAlgorithm;
}

namespace RivizedPlugin::detail
{
/// The style sheets of an inspector as a Qt list: one row per sheet, showing its "name" and a
/// check box for "enabled".
///
/// The model works on a copy of the inspector's configuration. Every change made through it is
/// written back with syncChangesToAlgorithm(), which configures the inspector (and so the
/// display options) from the copy. When the display options' sheet list changes, from
/// anywhere, the copy is read again, the model resets and signalChanged follows; the inspector's
/// own writes come back this way only after the user event that made them.
///
/// The current row is the sheet whose rules the inspector's property page shows; the widget
/// sets it, and refreshes keep it.
class StyleSheetListModel : public QAbstractListModel, public Revududu::SignalReceiver
{
public:
    StyleSheetListModel(InspectStyleSheetsAlgorithm& algorithm, QObject* parent = nullptr);
    ~StyleSheetListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// The sheet's configuration in the working copy, or null for a row without a sheet.
    Revududu::Properties* getEntry(int row) const;

    /// The name ("MISSING NAME" for a sheet without one) and the state of "enabled".
    QVariant data(const QModelIndex& index, int role) const override;
    /// Ticking or unticking a row enables or disables its sheet in the display options.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    /// Selectable and checkable; names are not edited here.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Configures the inspector from the working copy without this model hearing it back at
    /// once; the sheet list announces the change once more from the event loop.
    void syncChangesToAlgorithm();

    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row) { m_currentRow = row; }

    /// After every refresh from the display options.
    Revududu::Signal signalChanged;

private:
    void refresh();

    InspectStyleSheetsAlgorithm& m_algorithm;
    Revududu::Properties m_workingCopy;
    int m_currentRow = -1;
};
}    // namespace RivizedPlugin::detail
