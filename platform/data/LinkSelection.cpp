/*
 * Copies a changed selection to the other selectable elements. While it does so m_propagating is
 * set, so the signals this causes come back to onSelectionChanged and end there instead of
 * circling.
 */
#include "platform/data/LinkSelection.h"

#include "platform/core/ScopeGuard.h"
#include "platform/data/Selectable.h"

namespace Revududu
{
LinkSelection::LinkSelection(const DataList& data)
    : DataLink(data)
{
    for (Data* element : linkedData())
        couple(element);
}

void LinkSelection::onAdded(Data* data)
{
    couple(data);
}

void LinkSelection::onRemoved(Data* data)
{
    if (auto* selectable = dynamic_cast<Selectable*>(data))
        selectable->signalSelectionChanged.disconnect(this);
}

void LinkSelection::couple(Data* data)
{
    auto* selectable = dynamic_cast<Selectable*>(data);
    if (!selectable)
        return;
    selectable->signalSelectionChanged.connect(this, [this, data] { onSelectionChanged(data); });
    // The first element is the source for those that join, so it has nothing to take over.
    if (data == linkedData().front())
        return;
    if (auto* first = dynamic_cast<Selectable*>(linkedData().front()))
    {
        // The joining element is already connected, so without the flag its own announcement would
        // be spread to the whole link.
        m_propagating = true;
        Utils::ScopeGuard done([this] { m_propagating = false; });
        selectable->setSelection(first->selection());
    }
}

void LinkSelection::onSelectionChanged(Data* changed)
{
    // A follower announcing the selection this link just gave it.
    if (m_propagating)
        return;
    const Selection selection = dynamic_cast<Selectable*>(changed)->selection();
    m_propagating = true;
    Utils::ScopeGuard done([this] { m_propagating = false; });
    // Iterates over a copy, since listeners may change the link during setSelection; contains()
    // then skips elements that have left meanwhile.
    const std::vector<Data*> members = linkedData();
    for (Data* element : members)
        if (auto* follower = dynamic_cast<Selectable*>(element); follower && element != changed && contains(element))
            follower->setSelection(selection);
}
}    // namespace Revududu
