/*
 * Tests the view's concrete type at run time, so a view that is neither a slice nor a volume view
 * fits nothing.
 */
#include "display/CollectionViewRule.h"

#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"

namespace Revududu
{
bool collectionFitsView(bool is2d, const GlView& view)
{
    if (const auto* slice = dynamic_cast<const GlSliceView*>(&view))
        return is2d != slice->slice().isVolumetricSlice();
    if (dynamic_cast<const GlVolumeView*>(&view))
        return !is2d;
    return false;
}
}    // namespace Revududu
