/*
 * Turns requests to show or hide a set into requests for its selected collection, and repeats them
 * in the following views when the selection changes. m_records ties these paths together: show()
 * fills it, hide() and selectionChanged() read it, and the deletion of a set, view or collection
 * clears the matching parts. Requests to a view can re-enter the handler, so no iterator into the
 * records is used after one.
 */
#include "display/ASCSetDisplayHandler.h"

#include "display/CollectionViewRule.h"
#include "model/ASCSet.h"
#include "platform/display/View.h"

#include <vector>

namespace Revududu
{
ASCSetDisplayHandler::ASCSetDisplayHandler() = default;

ASCSetDisplayHandler::~ASCSetDisplayHandler() = default;

bool ASCSetDisplayHandler::handlesType(const Data* data) const
{
    return dynamic_cast<const ASCSet*>(data) != nullptr;
}

bool ASCSetDisplayHandler::canBeShownInView(const Data* data, const GUI::View& view) const
{
    if (!handlesType(data))
        return false;
    return collectionFitsView(static_cast<const ASCSet*>(data)->is2d(), view.glView());
}

void ASCSetDisplayHandler::show(Data* data, GUI::View& view)
{
    if (!canBeShownInView(data, view))
        return;
    auto* set = static_cast<ASCSet*>(data);
    // An entry in m_records also means that the set's signals are connected, so a further show, in
    // this view or another, does not connect them twice.
    if (!m_records.contains(data))
    {
        set->signalSelectionChanged.connect(this, [this, set] { selectionChanged(set); });
        set->signalDeleted.connect(this, [this](const Data* deleted) { m_records.erase(deleted); });
        m_records[data];
    }

    Data* collection = set->get(-1);
    const auto previousRecord = m_records[data].views.find(&view);
    Data* previous = previousRecord == m_records[data].views.end() ? nullptr : previousRecord->second.collection;
    // Each request below may come back into this handler: the record is looked up again after it.
    if (previous && previous != collection)
    {
        // Recorded before the requests, so a nested call already finds the new state. With A
        // recorded and B selected, the record names B, then A is hidden and B shown.
        m_records[data].views[&view] = {true, collection};
        follow(collection);
        view.hideData(previous);
        if (collection)
            view.showData(collection);
    }
    else if (previous)
    {
        m_records[data].views[&view].showsSet = true;
        view.showData(collection);
    }
    else
    {
        if (collection)
            view.showData(collection);
        // A set without a selected collection is still shown here: its next selection fills
        // the view.
        if (m_records.contains(data))
        {
            m_records[data].views[&view] = {true, collection};
            follow(collection);
        }
    }
}

void ASCSetDisplayHandler::hide(Data* data, GUI::View& view)
{
    const auto info = m_records.find(data);
    if (info == m_records.end())
        return;
    const auto record = info->second.views.find(&view);
    if (record == info->second.views.end())
        return;
    Data* shown = record->second.collection;
    // Cleared before the request, so a nested hide() finds no collection to hide. The entry stays
    // with showsSet false, which selectionChanged() skips.
    record->second = {};
    if (shown)
        view.hideData(shown);
}

void ASCSetDisplayHandler::onViewDeleted(GUI::View& view)
{
    for (auto& [set, info] : m_records)
        info.views.erase(&view);
}

QWidget* ASCSetDisplayHandler::createDisplayOptionsWidget(Data*, GUI::DisplayBase&, GUI::View&) const
{
    return nullptr;
}

void ASCSetDisplayHandler::selectionChanged(ASCSet* set)
{
    const auto info = m_records.find(set);
    if (info == m_records.end())
        return;
    // The views are copied first because the requests below can change the map being read.
    std::vector<GUI::View*> following;
    for (const auto& [view, record] : info->second.views)
        if (record.showsSet)
            following.push_back(view);
    for (GUI::View* view : following)
    {
        // An earlier view's requests may have deleted this one or hidden the set in it.
        const auto current = m_records.find(set);
        if (current == m_records.end())
            return;
        const auto record = current->second.views.find(view);
        if (record == current->second.views.end() || !record->second.showsSet)
            continue;
        // Hiding comes first because hide() takes the old collection from the record, while show()
        // reads the new selection.
        view->hideData(set);
        view->showData(set);
    }
}

void ASCSetDisplayHandler::follow(Data* collection)
{
    // insert() reports false for a collection already followed, so one shown in two views is
    // connected once.
    if (!collection || !m_followed.insert(collection).second)
        return;
    collection->signalDeleted.connect(this, [this](const Data* deleted) { forgetCollection(deleted); });
}

void ASCSetDisplayHandler::forgetCollection(const Data* collection)
{
    // Dropping the address lets a later collection there be connected afresh. showsSet is left as
    // it is, so the next selection still fills the view.
    m_followed.erase(collection);
    for (auto& [set, info] : m_records)
        for (auto& [view, record] : info.views)
            if (record.collection == collection)
                record.collection = nullptr;
}
}    // namespace Revududu
