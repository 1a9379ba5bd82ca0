/*
 * Stores the selection and focus, emitting after the new state is in place so that listeners read
 * the new values.
 */
#include "platform/data/Selectable.h"

namespace Revududu
{
void Selectable::setSelection(const Selection& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    signalSelectionChanged.emitSignal();
}

void Selectable::setFocus(int index)
{
    // Selection stores no focus as -1, so -5 must compare equal to it.
    if ((index < 0 ? -1 : index) == m_selection.focus())
        return;
    m_selection.setFocus(index);
    signalSelectionChanged.emitSignal();
}
}    // namespace Revududu
