#pragma once

#include "platform/algo/DataDisplayHandler.h"
#include "platform/core/SignalReceiver.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace Revududu
{
class AnatomicalStructureCollection;
class ASCDisplayOptions;
class ASCVisualiser;

/// Shows anatomical structure collections in the host's slice and volume views.
///
/// The first show of a collection builds its visualiser (through the factory given at
/// construction), one structure visualiser per structure in index order, and connects the
/// restyle to the collection's display options, selection, change and transformation
/// notifications, and the forgetting of the visualiser to the collection's deletion. Those
/// connections are made once per collection; the views the collection is shown in are the
/// view set of its visualiser. Every show offers all objects to every view of the set again
/// and ends with the collection's selection signal, whose restyle puts the images into the
/// slice views. A hidden collection keeps its visualiser and keeps being restyled, so a later
/// show is cheap.
///
/// A view fits a collection by the collection's 2-D flag: a slice view whose slice is in the
/// other mode (volumetric for a 3-D collection), a volume view for a 3-D collection, nothing
/// else.
///
/// Destroying the handler takes every collection's objects out of its views and drops every
/// connection. User-interface thread only.
class ASCDataDisplayHandlerBase : public DataDisplayHandler, public SignalReceiver
{
public:
    /// Builds the visualiser of a collection shown for the first time.
    using VisualiserFactory = std::function<std::unique_ptr<ASCVisualiser>(AnatomicalStructureCollection&)>;

    explicit ASCDataDisplayHandlerBase(VisualiserFactory factory);
    ~ASCDataDisplayHandlerBase() override;

    /// True for a collection.
    bool handlesType(const Data* data) const override;
    bool canBeShownInView(const Data* data, const GUI::View& view) const override;
    void show(Data* data, GUI::View& view) override;
    /// Takes the collection's objects out of that view; its visualiser and connections stay.
    void hide(Data* data, GUI::View& view) override;
    /// Takes every collection's objects out of the view.
    void onViewDeleted(GUI::View& view) override;
    /// The panel of the collection's display parameters (style sheets left out), or null when
    /// the collection is not shown in that view. The caller owns it.
    QWidget* createDisplayOptionsWidget(Data* data, GUI::DisplayBase& display, GUI::View& view) const override;
    /// The collection's display options, made when it has none.
    virtual ASCDisplayOptions& getOrCreateDisplayOptions(Data& data);

    /// Destroys the visualiser of the data, which takes its objects out of every view; nothing
    /// when there is none.
    void onDataDeleted(const Data* data);

    /// The visualiser of a collection shown by this handler, or null.
    ASCVisualiser* visualiser(const Data* data) const;

private:
    /// Builds, fills and connects the visualiser; false when the factory made none.
    bool createVisualiser(Data* data, AnatomicalStructureCollection& collection);
    void restyle(const Data* data);

    std::unordered_map<const Data*, std::unique_ptr<ASCVisualiser>> m_visualisers;
    VisualiserFactory m_factory;
};
}    // namespace Revududu
