#pragma once

#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Operands that a tree holds several times, evaluated once per voxel.
//
// Nodes hold their operands by value, so an operand that several parents use is copied into
// each of them (the dense-deformation displacement holds the voxel's position four times and
// the resampled field three times). A node whose value costs more than reading it back (the
// coordinates and the resampling node) carries a SharedVoxel: an identity that its copies and
// typed conversions keep, since they evaluate alike.
//
// The typed loops evaluate each voxel with a VoxelFrame of their own, which every node's
// evalVoxel hands down to its operands: the first shared node of a kind to reach the voxel
// evaluates all its channels into the frame's entry of that kind, and a later copy (same
// identity) takes them from there. The frame lives in the loop's body for one voxel and is
// reached only through the inlined tree, so the compiler keeps its entries in registers: the
// values pass from one sibling node to the other without a store to memory, and nothing that
// the loop writes can change what the tree reads (matrices, layouts), which therefore stays
// out of the loop over a row. Nodes evaluated without a frame (element by element, or alone)
// evaluate as if there were no sharing.
namespace Revududu::ImageMath::internal
{
/// A new identity, distinct from every other one in the process (and from 0).
std::uint64_t newSharedVoxelIdentity();

/// The kinds of shared node, each with its own entry in a voxel frame: a kind's entry holds
/// the node of that kind that was evaluated last at the voxel, so copies of one node of each
/// kind share, and two different nodes of one kind evaluate each (with the same values).
enum class SharedVoxelKind
{
    Position,
    Resampled,
};
inline constexpr std::size_t sharedVoxelKinds = 2;

/// The channel values of the shared nodes evaluated so far at one voxel.
struct VoxelFrame
{
    struct Entry
    {
        std::uint64_t identity = 0;    ///< 0: nothing evaluated yet
        int channels = 0;
        VoxelValues values;
    };
    std::array<Entry, sharedVoxelKinds> entries;
};

/// A node's identity for sharing.
class SharedVoxel
{
public:
    SharedVoxel()
        : m_identity(newSharedVoxelIdentity())
    {
    }

    std::uint64_t identity() const { return m_identity; }

    /// The `channels` values of the voxel that `frame` belongs to: taken from the frame when a
    /// copy of this node has put them there, else computed by compute(out) and kept in the
    /// frame. Without a frame, computed.
    template <int N, SharedVoxelKind Kind, class Compute>
    RIVIZED_VOXEL_INLINE void evalVoxel(int channels, double* out, VoxelFrame* frame, Compute&& compute) const
    {
        if (!frame)
            return compute(out);
        // No node has identity 0: the first node of a kind to reach a voxel computes, and the
        // compiler, knowing so, computes it on every path.
        if (m_identity == 0)
            __builtin_unreachable();
        VoxelFrame::Entry& entry = frame->entries[std::size_t(Kind)];
        if (entry.identity == m_identity && entry.channels >= channels)
            return copyChannels<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { out[c] = entry.values[std::size_t(c)]; });
        compute(out);
        entry.identity = m_identity;
        entry.channels = channels;
        copyChannels<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { entry.values[std::size_t(c)] = out[c]; });
    }

private:
    // copy(c) for the channels, unrolled for the counts that vectors and homogeneous points
    // have also when the count is known only at run time.
    template <int N, class Copy>
    RIVIZED_VOXEL_INLINE static void copyChannels(int channels, Copy&& copy)
    {
        if constexpr (N == 0)
        {
            switch (channels)
            {
                case 1: return forEachChannel<1>(1, copy);
                case 2: return forEachChannel<2>(2, copy);
                case 3: return forEachChannel<3>(3, copy);
                case 4: return forEachChannel<4>(4, copy);
                default: break;
            }
        }
        forEachChannel<N>(channels, copy);
    }

    std::uint64_t m_identity;
};
}    // namespace Revududu::ImageMath::internal
