/*
 * Answers 3 as its view kind, which sets volume views apart.
 */
#include "platform/display/GlVolumeView.h"

namespace Revududu
{
GlVolumeView::GlVolumeView() = default;

GlVolumeView::~GlVolumeView() = default;

int GlVolumeView::kind() const
{
    return 3;
}
}    // namespace Revududu
