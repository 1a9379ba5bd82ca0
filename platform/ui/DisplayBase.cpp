/*
 * Counts redraw requests; a subclass that overrides refresh() replaces the counting.
 */
#include "platform/ui/DisplayBase.h"

namespace Revududu::GUI
{
DisplayBase::~DisplayBase() = default;

void DisplayBase::refresh()
{
    ++m_refreshCount;
}
}    // namespace Revududu::GUI
