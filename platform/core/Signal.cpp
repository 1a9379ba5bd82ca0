#include "host/SignalImpl.h"

namespace Revududu
{
template class SignalImpl<false>;
}
