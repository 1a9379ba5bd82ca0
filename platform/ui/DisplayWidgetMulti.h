#pragma once

#include "platform/data/DataList.h"
#include "platform/display/InteractiveView.h"
#include "platform/ui/DisplayWidget.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class GlObject;

/// The host's display widget with several views side by side; setVisibleData chooses what
/// they show.
///
/// The stand-in starts with one 2-D view of 256 × 256 pixels and one 3-D view; views can be
/// added and all taken away. It records the data it was asked to show, call by call.
class DisplayWidgetMulti : public DisplayWidget
{
    Q_OBJECT

public:
    explicit DisplayWidgetMulti(QWidget* parent = nullptr);
    ~DisplayWidgetMulti() override;

    /// Shows exactly these data, in this order, in the views.
    void setVisibleData(const DataList& data);
    /// Every list given to setVisibleData, first call first.
    const std::vector<DataList>& visibleDataCalls() const { return m_visibleDataCalls; }

    /// A request to centre the views on an object: what the object was and where the views
    /// went (the centre of its bounds).
    struct CenterRequest
    {
        std::string typeName;
        Eigen::Vector3d center;
        const Data* data;
    };

    /// Centres the views on the object (its bounds' centre); `data` is the element it shows,
    /// if any. The object need not outlive the call.
    void centerOnObject(const GlObject* object, const Data* data = nullptr);
    /// Every centring so far, first first.
    const std::vector<CenterRequest>& centerRequests() const { return m_centerRequests; }

    /// The first 2-D (slice) view, or null when there is none.
    InteractiveView* view2D() const;
    /// The views, in order.
    const std::vector<std::unique_ptr<InteractiveView>>& views() const { return m_views; }
    InteractiveView& addView(std::unique_ptr<InteractiveView> view);
    /// Destroys every view: the owners of GL objects must have taken theirs out before.
    void clearViews() { m_views.clear(); }

private:
    std::vector<DataList> m_visibleDataCalls;
    std::vector<CenterRequest> m_centerRequests;
    std::vector<std::unique_ptr<InteractiveView>> m_views;
};
}    // namespace Revududu
