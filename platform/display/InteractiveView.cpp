/*
 * Renders a slice view offscreen. The first layer's image set gives the projection, which is
 * scaled to the view's size. The frame is painted first, and the GL objects then draw over it
 * through the canvas lent to the slice view.
 */
#include "platform/display/InteractiveView.h"

#include "platform/display/GlSliceView.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
InteractiveView::InteractiveView(std::unique_ptr<GlView> glView, int width, int height)
    : m_glView(std::move(glView))
    , m_width(width)
    , m_height(height)
{
}

InteractiveView::~InteractiveView() = default;

int InteractiveView::kind() const
{
    return m_glView->kind();
}

void InteractiveView::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

std::optional<ProjectionCanvas> InteractiveView::render(bool forceCpu)
{
    auto* sliceView = dynamic_cast<GlSliceView*>(m_glView.get());
    if (!sliceView || sliceView->slice().data().empty() || m_width <= 0 || m_height <= 0)
        return std::nullopt;
    SharedImageSet* images = sliceView->slice().data().front().first;
    const std::optional<FrameProjection> frame = images ? FrameProjection::of(*images) : std::nullopt;
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    ProjectionCanvas canvas(frame->scaledTo(m_width, m_height));
    canvas.forceCpu(forceCpu);
    canvas.drawFrame(*images->get(-1));
    sliceView->setCanvas(&canvas);
    sliceView->draw();
    // The canvas is a local that is about to be returned, so the slice view must not keep its
    // address.
    sliceView->setCanvas(nullptr);
    return canvas;
}
}    // namespace Revududu
