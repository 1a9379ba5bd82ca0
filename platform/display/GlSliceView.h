#pragma once

#include "platform/display/GlSlice.h"
#include "platform/display/GlView.h"

namespace Revududu
{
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

private:
    GlSlice m_slice;
};
}    // namespace Revududu
