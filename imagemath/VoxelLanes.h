#pragma once

#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <type_traits>

// Nodes of one type evaluated together at one voxel, as lanes: how a channel combination of
// operands of one type (the rows of a matrix product, the channels of a mapped position)
// evaluates all its channels at once. Lanes whose nodes are copies of one shared node (see
// SharedVoxel) evaluate it once for all of them; every other node is evaluated lane by lane as
// it would be alone, so the values are those of evalVoxel.
//
// A node takes part by a static evalLanes<N, K>(lanes, voxel, position, channels, out, stride,
// frame) that evaluates its operands as lanes in turn; any other node is evaluated lane by lane. Lane
// k's values go to out[k · stride + c].
namespace Revududu::ImageMath::internal
{
/// K nodes of type E, one per lane.
template <class E, std::size_t K>
using Lanes = std::array<const E*, K>;

/// Calls f(k) for the lanes k, 0 to K − 1, unrolled.
template <std::size_t K, class F>
RIVIZED_VOXEL_INLINE inline void forEachLane(F&& f)
{
    forEachChannel<int(K)>(int(K), f);
}

/// Evaluates the nodes of the lanes.
template <int N, std::size_t K, class E>
RIVIZED_VOXEL_INLINE inline void evalVoxelLanes(const Lanes<E, K>& lanes, std::size_t voxel,
                                                const Eigen::Vector4i& position, int channels, double* out, int stride,
                                                VoxelFrame* frame)
{
    if constexpr (requires { E::template evalLanes<N, K>(lanes, voxel, position, channels, out, stride, frame); })
        E::template evalLanes<N, K>(lanes, voxel, position, channels, out, stride, frame);
    else
        forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
            lanes[std::size_t(k)]->template evalVoxel<N>(voxel, position, channels, out + k * stride, frame);
        });
}

/// The lanes of one operand of each lane's node: member(node) is a reference to it.
template <std::size_t K, class E, class Member>
RIVIZED_VOXEL_INLINE inline auto laneOperands(const Lanes<E, K>& lanes, Member member)
{
    using Operand = std::remove_cvref_t<decltype(member(*lanes[0]))>;
    Lanes<Operand, K> operands;
    forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE { operands[std::size_t(k)] = &member(*lanes[std::size_t(k)]); });
    return operands;
}

/// True when key(node) is the same for every lane.
template <std::size_t K, class E, class Key>
RIVIZED_VOXEL_INLINE inline bool lanesAgree(const Lanes<E, K>& lanes, Key key)
{
    bool agree = true;
    forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
        if (k > 0)
            agree = agree && key(*lanes[std::size_t(k)]) == key(*lanes[0]);
    });
    return agree;
}

/// Lanes of copies of one node (`same`): the first lane evaluates, the others take its values.
/// Otherwise lane by lane.
template <int N, std::size_t K, class E>
RIVIZED_VOXEL_INLINE inline void evalCopiedLanes(const Lanes<E, K>& lanes, bool same, std::size_t voxel,
                                                 const Eigen::Vector4i& position, int channels, double* out, int stride,
                                                 VoxelFrame* frame)
{
    if (!same)
        return forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
            lanes[std::size_t(k)]->template evalVoxel<N>(voxel, position, channels, out + k * stride, frame);
        });
    lanes[0]->template evalVoxel<N>(voxel, position, channels, out, frame);
    forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
        if (k > 0)
            forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[k * stride + c] = out[c]; });
    });
}
}    // namespace Revududu::ImageMath::internal
