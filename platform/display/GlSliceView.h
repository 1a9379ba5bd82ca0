#pragma once

#include "platform/display/GlSlice.h"
#include "platform/display/GlView.h"

namespace Revududu
{
class ProjectionCanvas;

/// A 2-D view that shows a slice through the data: image layers (its GlSlice) with the GL
/// objects cut by or lying on the slice. Kind 2.
class GlSliceView : public GlView
{
public:
    GlSliceView();
    ~GlSliceView() override;

    int kind() const override;

    GlSlice& slice() { return m_slice; }
    const GlSlice& slice() const { return m_slice; }

    /// The picture the view is rendering now, over an X-ray frame, or null: objects that draw
    /// projected draw into it (see InteractiveView::render).
    ProjectionCanvas* canvas() const { return m_canvas; }
    void setCanvas(ProjectionCanvas* canvas) { m_canvas = canvas; }

private:
    GlSlice m_slice;
    ProjectionCanvas* m_canvas = nullptr;
};
}    // namespace Revududu
