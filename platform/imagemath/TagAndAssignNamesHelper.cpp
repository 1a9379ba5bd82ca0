/*
 * Runs one naming pass with maps that live only for this call, so no tag or count carries over.
 */
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
void tagAndAssignNamesHelper(const GlExprInterface& root, const std::string& prefix)
{
    TaggingMap tags;
    CounterMap counters;
    root.tagAndAssignNames(tags, counters, prefix);
}
}    // namespace Revududu::ImageMath::internal
