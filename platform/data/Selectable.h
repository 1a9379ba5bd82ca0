#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/data/Selection.h"

namespace Revududu
{
/// A data element made of items of which some are selected and one may have the focus.
///
/// Setting the selection or the focus to what it already is announces nothing; otherwise
/// signalSelectionChanged fires once. The signal is guarded: it may be connected to and
/// emitted from several threads.
class Selectable
{
public:
    virtual ~Selectable() = default;
    virtual Selection selection() const { return m_selection; }
    /// The focused item, or a negative number for none.
    virtual int focus() const { return m_selection.focus(); }
    virtual void setSelection(const Selection& selection);
    virtual void setFocus(int index);
    /// The number of items.
    virtual int size() const = 0;

    SignalImpl<true> signalSelectionChanged;

private:
    Selection m_selection;
};
}    // namespace Revududu
