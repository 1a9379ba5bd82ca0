#pragma once

#include "platform/algo/DataDisplayHandler.h"
#include "platform/core/SignalReceiver.h"

#include <map>
#include <set>

namespace Revududu
{
class ASCSet;

/// Shows a collection set by showing its selected collection (its focus) in each view the set
/// is shown in, through whatever handler the host has for collections, and follows the set's
/// selection: when it changes, every view that shows the set hides the set and shows it again,
/// which swaps the old collection for the new one.
///
/// Per set and view the handler records whether the view shows the set and which collection it
/// put there. A set shown while nothing is selected shows nothing, yet the view still shows the
/// set, so a later selection fills it; a view in which the set was hidden is left alone. A
/// deleted set loses its records (a new set at its address starts afresh), and a deleted
/// collection is cleared from every record, so no request ever names data that is gone.
///
/// The set has no display-options panel. User-interface thread only: the selection callback
/// runs on the thread that changes the selection and calls into the views.
class ASCSetDisplayHandler : public DataDisplayHandler, public SignalReceiver
{
public:
    /// What one view shows of a set.
    struct ViewRecord
    {
        /// Shown and not hidden since.
        bool showsSet = false;
        /// The collection the view was asked to show for the set, or null.
        Data* collection = nullptr;
    };
    /// The records of one set, by view.
    struct DisplayInfo
    {
        std::map<GUI::View*, ViewRecord> views;
    };

    ASCSetDisplayHandler();
    ~ASCSetDisplayHandler() override;

    /// True for a collection set.
    bool handlesType(const Data* data) const override;
    /// The collections' view rule, with the set's 2-D flag.
    bool canBeShownInView(const Data* data, const GUI::View& view) const override;
    /// Shows the set's selected collection in the view (again, when it is there already) and,
    /// on the set's first show, starts following its selection and deletion.
    void show(Data* data, GUI::View& view) override;
    /// Hides the collection the view shows for the set; the view no longer follows the set.
    void hide(Data* data, GUI::View& view) override;
    /// Forgets the view in every set's records without asking it anything.
    void onViewDeleted(GUI::View& view) override;
    /// None: null.
    QWidget* createDisplayOptionsWidget(Data* data, GUI::DisplayBase& display, GUI::View& view) const override;

    /// The records of the sets shown so far and not deleted, by set.
    const std::map<const Data*, DisplayInfo>& records() const { return m_records; }

private:
    void selectionChanged(ASCSet* set);
    void follow(Data* collection);
    void forgetCollection(const Data* collection);

    std::map<const Data*, DisplayInfo> m_records;
    /// The collections whose deletion the handler follows.
    std::set<const Data*> m_followed;
};
}    // namespace Revududu
