#pragma once

#include <memory>

namespace Revududu
{
class Data;
class GlView;

namespace GUI
{
class DisplayHost;

/// One of the host's views: a GL view (slice, volume or other) in which data elements are
/// shown and hidden through the display host's handlers.
///
/// The view owns its GL view. Destroying the view tells every handler of its host, while the GL
/// view still exists, so that they take their objects out and forget it. The host must outlive
/// the view, or be destroyed first (the view then tells no one).
class View
{
public:
    View(DisplayHost& host, std::unique_ptr<GlView> glView);
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View();

    GlView& glView() { return *m_glView; }
    const GlView& glView() const { return *m_glView; }

    /// Shows the element through the first handler that handles it, if it fits this view;
    /// false when no handler took it.
    bool showData(Data* data);
    /// Hides the element through the first handler that handles it; false when there is none.
    bool hideData(const Data* data);

private:
    friend class DisplayHost;

    DisplayHost* m_host;
    std::unique_ptr<GlView> m_glView;
};
}    // namespace GUI
}    // namespace Revududu
