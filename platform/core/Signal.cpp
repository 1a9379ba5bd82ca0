/*
 * Provides the single instantiation that the header's extern template declaration relies on.
 */
#include "platform/core/SignalImpl.h"

namespace Revududu
{
template class SignalImpl<false>;
}
