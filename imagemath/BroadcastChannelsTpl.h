#pragma once

#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/Operators.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Repeats channel 0 of its operand n times: every channel c < n of the broadcast is the
/// operand's channel 0 at the same voxel. It is the channel view whose list holds n zeros, so
/// its layout (the operand's with n channels), its GPU text and its evaluation are the view's;
/// an operand of several channels gives only its first, and a one-channel operand is evaluated
/// once per voxel for all n channels.
template <class E>
using BroadcastChannelsTpl = ChannelSwizzleViewTpl<E>;
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
/// `e`'s channel 0 repeated into n channels (n ≥ 0; a negative n throws std::length_error).
template <class E>
    requires internal::Expression<E>
internal::BroadcastChannelsTpl<E> broadcast(const E& e, int n)
{
    if (n < 0)
        throw std::length_error("a broadcast cannot have a negative number of channels");
    return internal::BroadcastChannelsTpl<E>(e, std::vector<unsigned long>(static_cast<std::size_t>(n), 0ul));
}
}    // namespace Revududu::ImageMath
