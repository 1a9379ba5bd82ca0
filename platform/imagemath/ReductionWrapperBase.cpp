/*
 * Emits the destructor in one translation unit instead of every including one.
 */
#include "platform/imagemath/ReductionWrapperBase.h"

namespace Revududu::ImageMath::internal
{
ReductionWrapperBase::~ReductionWrapperBase() = default;
}    // namespace Revududu::ImageMath::internal
