#pragma once

#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"

#include <Eigen/Core>

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Operands that a tree holds several times, evaluated once per voxel.
//
// Nodes hold their operands by value, so an operand that several parents use is copied into
// each of them (the dense-deformation displacement holds the voxel's position four times and
// the resampled field three times). A node whose value costs more than reading it back (the
// coordinates and the resampling node) carries a SharedVoxel: an identity that its copies and
// typed conversions keep, since they evaluate alike. Before the typed loop runs a tree in
// which an identity occurs more than once, each thread binds its own copy of the tree to a
// SharedVoxelBinder: the copies with that identity then share one slot, the first of them to
// reach a voxel evaluates all its channels into it and the others read them back. Nodes not
// bound (occurring once, or outside the typed loop) evaluate as if there were no slot.
//
// Inner nodes take part by forwarding visitSharedVoxels(visitor) to their operands (through
// internal::visitSharedVoxels); a node that does not forward hides what lies below it, which
// then evaluates once per copy, with the same values.
namespace Revududu::ImageMath::internal
{
/// A new identity, distinct from every other one in the process.
std::uint64_t newSharedVoxelIdentity();

/// The channel values of the voxel that the copies of one shared node evaluated last.
///
/// The values are kept as their bits, stores of another type than double: the compiler then
/// knows that keeping a voxel's values changes none of the doubles that a tree reads (matrices,
/// spacings), and keeps what they give for a whole row of voxels out of the row's loop, also
/// in loops where no copy is bound.
struct SharedVoxelSlot
{
    Eigen::Vector3i position = Eigen::Vector3i::Constant(INT_MIN);
    int channels = 0;
    std::array<std::uint64_t, maxVoxelChannels> bits{};
};

/// A node's identity for sharing, and the slot it is bound to in one thread's copy of a tree.
class SharedVoxel
{
public:
    SharedVoxel()
        : m_identity(newSharedVoxelIdentity())
    {
    }
    /// A copy evaluates alike: it keeps the identity, not the binding.
    SharedVoxel(const SharedVoxel& other)
        : m_identity(other.m_identity)
    {
    }
    SharedVoxel& operator=(const SharedVoxel& other)
    {
        m_identity = other.m_identity;
        m_slot = nullptr;
        return *this;
    }

    std::uint64_t identity() const { return m_identity; }
    /// Binds this copy (of a tree owned by one thread) to a slot, or unbinds it with null.
    void bind(SharedVoxelSlot* slot) const { m_slot = slot; }

    /// The `channels` values at `position`: read back from the slot when this voxel's are
    /// there, else computed by compute(out) (and kept when bound).
    template <int N, class Compute>
    RIVIZED_VOXEL_INLINE void evalVoxel(const Eigen::Vector4i& position, int channels, double* out,
                                        Compute&& compute) const
    {
        SharedVoxelSlot* slot = m_slot;
        if (!slot)
            return compute(out);
        if (slot->position[0] == position[0] && slot->position[1] == position[1] && slot->position[2] == position[2] &&
            slot->channels >= channels)
            return copyChannels<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
                out[c] = std::bit_cast<double>(slot->bits[std::size_t(c)]);
            });
        compute(out);
        slot->position[0] = position[0];
        slot->position[1] = position[1];
        slot->position[2] = position[2];
        slot->channels = channels;
        copyChannels<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
            slot->bits[std::size_t(c)] = std::bit_cast<std::uint64_t>(out[c]);
        });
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
    mutable SharedVoxelSlot* m_slot = nullptr;
};

/// Visits the shared nodes of `node`'s tree, when its type takes part.
template <class E, class Visitor>
void visitSharedVoxels(const E& node, Visitor& visitor)
{
    if constexpr (requires { node.visitSharedVoxels(visitor); })
        node.visitSharedVoxels(visitor);
}

/// The slots of one thread's copy of a tree: one per identity that occurs more than once.
class SharedVoxelBinder
{
public:
    /// True when some shared node occurs more than once in `tree`; reads the tree only.
    template <class E>
    static bool sharesVoxels(const E& tree)
    {
        Counter counter;
        visitSharedVoxels(tree, counter);
        return counter.repeats();
    }

    /// Binds the repeated shared nodes of `tree` to slots of this binder (and unbinds the
    /// others). The tree must not be evaluated by another thread meanwhile, and the binder
    /// must outlive its use.
    template <class E>
    void bind(const E& tree)
    {
        Counter counter;
        visitSharedVoxels(tree, counter);
        m_identities.clear();
        for (const auto& [identity, count] : counter.counts)
            if (count > 1)
                m_identities.push_back(identity);
        m_slots.assign(m_identities.size(), SharedVoxelSlot());
        Binding binding{*this};
        visitSharedVoxels(tree, binding);
    }

private:
    struct Counter
    {
        std::vector<std::pair<std::uint64_t, int>> counts;

        void operator()(const SharedVoxel& node)
        {
            for (auto& [identity, count] : counts)
                if (identity == node.identity())
                {
                    ++count;
                    return;
                }
            counts.emplace_back(node.identity(), 1);
        }
        bool repeats() const
        {
            for (const auto& entry : counts)
                if (entry.second > 1)
                    return true;
            return false;
        }
    };

    struct Binding
    {
        SharedVoxelBinder& binder;

        void operator()(const SharedVoxel& node)
        {
            SharedVoxelSlot* slot = nullptr;
            for (std::size_t i = 0; i < binder.m_identities.size(); ++i)
                if (binder.m_identities[i] == node.identity())
                    slot = &binder.m_slots[i];
            node.bind(slot);
        }
    };

    std::vector<std::uint64_t> m_identities;
    std::vector<SharedVoxelSlot> m_slots;
};
}    // namespace Revududu::ImageMath::internal
