#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/data/DataList.h"

namespace Revududu
{
/// A data element with child elements that the host's data tree shows below it.
class CompoundData
{
public:
    virtual ~CompoundData() = default;
    /// The children, in the order they were added.
    virtual DataList children() const = 0;

    /// A child was added; the host's data tree shows it at once.
    SignalImpl<false, Data*> signalChildAdded;
    /// A child changed.
    SignalImpl<false, Data*> signalChildModified;
    /// A child was removed.
    SignalImpl<false, Data*> signalChildRemoved;
};
}    // namespace Revududu
