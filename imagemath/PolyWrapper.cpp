/*
 * Defines the instantiations PolyWrapper.h declares extern; without them, users can fail to link.
 */
#include "imagemath/PolyWrapper.h"

namespace Revududu::ImageMath::internal
{
template class PolyWrapper<Scalar<double>>;
template class PolyWrapper<Array<SharedImage>>;
}    // namespace Revududu::ImageMath::internal
