/*
 * Owns a list of views, starting with a slice view and then a volume view, and logs what it is
 * asked to show or centre on. Those requests are only appended to their logs and change no view.
 */
#include "platform/ui/DisplayWidgetMulti.h"

#include "platform/display/GlObject.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"

namespace Revududu
{
DisplayWidgetMulti::DisplayWidgetMulti(QWidget* parent)
    : DisplayWidget(parent)
{
    addView(std::make_unique<InteractiveView>(std::make_unique<GlSliceView>(), 256, 256));
    addView(std::make_unique<InteractiveView>(std::make_unique<GlVolumeView>(), 256, 256));
}

DisplayWidgetMulti::~DisplayWidgetMulti() = default;

void DisplayWidgetMulti::setVisibleData(const DataList& data)
{
    m_visibleDataCalls.push_back(data);
}

void DisplayWidgetMulti::centerOnObject(const GlObject* object, const Data* data)
{
    if (!object)
        return;
    // The centre is taken now, since the object may be gone when the log is read.
    m_centerRequests.push_back({object->typeName(), object->bounds().center(), data});
}

InteractiveView* DisplayWidgetMulti::view2D() const
{
    for (const auto& view : m_views)
        if (view->kind() == 2)
            return view.get();
    return nullptr;
}

InteractiveView& DisplayWidgetMulti::addView(std::unique_ptr<InteractiveView> view)
{
    m_views.push_back(std::move(view));
    // The reference stays valid while the list grows, since the list holds pointers; clearViews()
    // ends it.
    return *m_views.back();
}
}    // namespace Revududu
