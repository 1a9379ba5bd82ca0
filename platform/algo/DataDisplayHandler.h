#pragma once

class QWidget;

namespace Revududu
{
class Data;

namespace GUI
{
class DisplayBase;
class View;
}    // namespace GUI

/// Shows data elements of some types in the host's views. Display handlers are created by the
/// host from the creators libraries register with DataDisplayHandlerFactory; the host asks the
/// first handler that handles a data element's type to show it in a view, hide it again,
/// forget a view that goes, and build a panel for its display settings.
class DataDisplayHandler
{
public:
    virtual ~DataDisplayHandler() = default;

    /// Whether the handler shows data of this element's type; false for null.
    virtual bool handlesType(const Data* data) const = 0;
    /// Whether the element can be shown in that view.
    virtual bool canBeShownInView(const Data* data, const GUI::View& view) const = 0;
    /// Shows the element in the view.
    virtual void show(Data* data, GUI::View& view) = 0;
    /// Takes the element out of the view.
    virtual void hide(Data* data, GUI::View& view) = 0;
    /// The view is being destroyed: nothing may refer to it afterwards.
    virtual void onViewDeleted(GUI::View& view) = 0;
    /// A panel that edits how the element is shown in the view, owned by the caller; null when
    /// there is none.
    virtual QWidget* createDisplayOptionsWidget(Data* data, GUI::DisplayBase& display, GUI::View& view) const = 0;
};
}    // namespace Revududu
