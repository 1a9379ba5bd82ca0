/*
 * Presents style sheets as checkable rows backed by a private copy of the inspector's
 * configuration. Edits go into the copy first and are then pushed to the inspector as a whole
 * tree. Changes in the other direction arrive through the sheet list's signal, which makes
 * refresh() rebuild the copy. Signal blocking and a delayed announcement keep the two directions
 * from interfering.
 */
#include "inspector/ui/StyleSheetListModel.h"

#include "display/ASCDisplayOptions.h"
#include "platform/core/SignalBlocker.h"
#include "inspector/InspectStyleSheetsAlgorithm.h"

#include <QTimer>

namespace RivizedPlugin::detail
{
StyleSheetListModel::StyleSheetListModel(InspectStyleSheetsAlgorithm& algorithm, QObject* parent)
    : QAbstractListModel(parent)
    , m_algorithm(algorithm)
{
    m_algorithm.configuration(&m_workingCopy);
    m_algorithm.displayOptions().styleSheets.signalValueChanged.connect(this, &StyleSheetListModel::refresh);
}

StyleSheetListModel::~StyleSheetListModel() = default;

int StyleSheetListModel::rowCount(const QModelIndex&) const
{
    return int(m_workingCopy.subPropertiesList().size());
}

// The pointer leads into the working copy, which refresh() replaces, so fetch it again after a
// refresh instead of keeping it.
Revududu::Properties* StyleSheetListModel::getEntry(int row) const
{
    const std::vector<Revududu::Properties*> sheets = m_workingCopy.subPropertiesList();
    return row >= 0 && row < int(sheets.size()) ? sheets[std::size_t(row)] : nullptr;
}

QVariant StyleSheetListModel::data(const QModelIndex& index, int role) const
{
    const Revududu::Properties* sheet = index.isValid() ? getEntry(index.row()) : nullptr;
    if (!sheet)
        return {};
    if (role == Qt::DisplayRole)
    {
        std::string name;
        return QString::fromStdString(sheet->param("name", name) ? name : "MISSING NAME");
    }
    if (role == Qt::CheckStateRole)
    {
        bool enabled = false;
        // A sheet without an "enabled" parameter shows as unchecked.
        return sheet->param("enabled", enabled) && enabled ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool StyleSheetListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    // The copy must change before the signal, since views answer it by calling data(). Only
    // Qt::Checked stores true; a partially checked value stores false.
    getEntry(index.row())->setParam("enabled", value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    syncChangesToAlgorithm();
    return true;
}

Qt::ItemFlags StyleSheetListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

// Configures from the whole copy, not just the edited sheet, so any edit made through getEntry()
// is included.
void StyleSheetListModel::syncChangesToAlgorithm()
{
    Revududu::ASCDisplayOptions& options = m_algorithm.displayOptions();
    {
        // The inner scope ends the blocking before the delayed signal is sent, so that one does
        // reach refresh().
        Revududu::SignalBlocker quietAlgorithm(m_algorithm.signalParametersChanged);
        Revududu::SignalBlocker quietOptions(options.signalParametersChanged, *this);
        Revududu::SignalBlocker quietSheets(options.styleSheets.signalValueChanged, *this);
        m_algorithm.configure(&m_workingCopy);
    }
    // Heard back only once the user's event is handled completely: a refresh now would reset
    // the model under the view (and the widget) still handling it.
    QTimer::singleShot(0, this, [this] { m_algorithm.displayOptions().styleSheets.signalValueChanged.emitSignal(); });
}

void StyleSheetListModel::refresh()
{
    // The copy may change its row count only between the begin and end calls, or views would hold
    // stale indexes. The current row is left as it is: row 2 of a list now two sheets long gives
    // null from getEntry().
    beginResetModel();
    // Starting from an empty tree leaves nothing of the old sheets behind.
    m_workingCopy = Revududu::Properties();
    m_algorithm.configuration(&m_workingCopy);
    endResetModel();
    // Sent after the reset has ended, so listeners already see the new rows.
    signalChanged.emitSignal();
}
}    // namespace RivizedPlugin::detail
