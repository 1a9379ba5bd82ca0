/*
 * Answers 2 as its view kind, so that callers can recognise slice views.
 */
#include "platform/display/GlSliceView.h"

namespace Revududu
{
GlSliceView::GlSliceView() = default;

GlSliceView::~GlSliceView() = default;

int GlSliceView::kind() const
{
    return 2;
}
}    // namespace Revududu
