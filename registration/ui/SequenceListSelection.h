#pragma once

class QListView;

namespace Revududu::detail
{
/// Selects only that row of the view (clear and select); a row outside the model clears the
/// selection.
void selectRow(QListView& view, int row);
/// Selects only the last row; with no rows nothing is selected.
void selectLastRow(QListView& view);
/// selectLastRow on a later pass of the event loop, unless the view is gone by then.
void selectLastRowLater(QListView& view);
}    // namespace Revududu::detail
