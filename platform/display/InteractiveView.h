#pragma once

#include "platform/display/ProjectionCanvas.h"

#include <memory>
#include <optional>

namespace Revududu
{
class GlView;

/// One view of the host's display: its GL view, its size in pixels and its redraw requests.
///
/// A 2-D view (its GL view a GlSliceView) renders offscreen: render() draws the current frame
/// of the first image layer of its slice in grey, then has every object the GL view holds draw
/// (hidden ones included: each decides whether it shows) into the picture.
class InteractiveView
{
public:
    /// A view over the GL view, of that size.
    InteractiveView(std::unique_ptr<GlView> glView, int width, int height);
    InteractiveView(const InteractiveView&) = delete;
    InteractiveView& operator=(const InteractiveView&) = delete;
    ~InteractiveView();

    GlView& glView() { return *m_glView; }
    const GlView& glView() const { return *m_glView; }
    /// The GL view's kind: 2 for slice views.
    int kind() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height);

    /// Asks for a redraw; the stand-in counts the requests.
    void requestUpdate() { ++m_updateRequests; }
    int updateRequests() const { return m_updateRequests; }

    /// The picture of a 2-D view at the view's size; none for other views, without an image
    /// layer or without a frame to show. `forceCpu` rasterises without OpenGL.
    std::optional<ProjectionCanvas> render(bool forceCpu = false);

private:
    std::unique_ptr<GlView> m_glView;
    int m_width;
    int m_height;
    int m_updateRequests = 0;
};
}    // namespace Revududu
