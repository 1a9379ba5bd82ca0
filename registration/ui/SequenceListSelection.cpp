/*
 * Reduces a list view's selection to a single row; the last-row functions go through selectRow(),
 * whose index check also covers an empty model.
 */
#include "registration/ui/SequenceListSelection.h"

#include <QListView>
#include <QTimer>

namespace Revududu::detail
{
void selectRow(QListView& view, int row)
{
    QAbstractItemModel* model = view.model();
    if (!model || !view.selectionModel())
        return;
    const QModelIndex index = model->index(row, 0);
    if (index.isValid())
        view.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    else
        view.selectionModel()->clearSelection();
}

void selectLastRow(QListView& view)
{
    // Without rows this asks for row -1, whose index is invalid, so the selection is cleared.
    if (view.model())
        selectRow(view, view.model()->rowCount() - 1);
}

void selectLastRowLater(QListView& view)
{
    QTimer::singleShot(0, &view, [&view] { selectLastRow(view); });
}
}    // namespace Revududu::detail
