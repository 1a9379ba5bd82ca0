#pragma once

#include "imagemath/ChannelLayout.h"
#include "imagemath/CompileSwitch.h"
#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/Scalar.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelLanes.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/CombineChannelsBase.h"
#include "platform/imagemath/CombineChannelsGl.h"
#include "platform/imagemath/CombineImageDescriptors.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Puts the channels of its operands one after the other: the channels of the first operand
/// in their order, then those of the second, and so on. E are the operand types, each const.
///
/// The channel layout (each operand's channel count, the operand and operand channel of every
/// output channel) is computed once, from the operands' layouts when the node is built, and
/// copies keep it. An output element reads its operand at the same voxel, through a switch
/// over the statically typed operands. A target whose channel count differs from the
/// combination's is refused when the tree is assigned (nothing written, a warning logged),
/// never read as 0. Holds full copies of its operands.
template <class... E>
class CombineChannelsTpl : public ExprBaseTpl<CombineChannelsTpl<E...>>,
                           public CombineChannelsBase,
                           public CombineChannelsGl
{
    static_assert((std::is_const_v<E> && ...), "operands are held as const values");

public:
    static constexpr bool readsVoxel = (std::remove_const_t<E>::readsVoxel || ...);
    static constexpr bool fixedElementType = (std::remove_const_t<E>::fixedElementType && ...);
    static constexpr int fixedChannels =
        ((std::remove_const_t<E>::fixedChannels > 0) && ...) ? (std::remove_const_t<E>::fixedChannels + ...) : 0;

    explicit CombineChannelsTpl(std::remove_const_t<E>... operands)
        : m_operands(std::move(operands)...)
        , m_layout(std::apply([](const auto&... op) { return std::vector<int>{op.imgDesc().channels...}; }, m_operands))
    {
    }

    /// For every output channel, the position of the operand that supplies it.
    static std::vector<int> computeChannelMap(std::vector<int> channelCounts)
    {
        return ChannelLayout::channelMap(channelCounts);
    }
    /// For every output channel, the channel of its operand that it shows.
    static std::vector<int> computeChannelOffsets(std::vector<int> channelCounts)
    {
        return ChannelLayout::channelOffsets(channelCounts);
    }

    /// The operands' layouts merged by the host (channels concatenated), with the
    /// combination's channel count.
    ImageDescriptor imgDesc() const override
    {
        std::vector<ImageDescriptor> descriptors;
        descriptors.reserve(sizeof...(E));
        std::apply([&](const auto&... op) { (descriptors.push_back(op.imgDesc()), ...); }, m_operands);
        ImageDescriptor d = combineImageDescriptors(descriptors, true, std::nullopt);
        d.channels = m_layout.total;
        return d;
    }
    /// The largest image count of the operands.
    int numImgs() const override
    {
        return std::apply([](const auto&... op) { return std::max({0, op.numImgs()...}); }, m_operands);
    }
    DeviceStrategy deviceStrategy() const override
    {
        return std::apply([](const auto&... op) { return combineStrategies({op.deviceStrategy()...}); }, m_operands);
    }
    std::vector<GlExprInterface*> operands() override
    {
        return std::apply([](auto&... op) { return std::vector<GlExprInterface*>{&op...}; }, m_operands);
    }
    std::vector<const GlExprInterface*> operands() const override
    {
        return std::apply([](const auto&... op) { return std::vector<const GlExprInterface*>{&op...}; }, m_operands);
    }

    const std::tuple<std::remove_const_t<E>...>& operandValues() const { return m_operands; }
    const std::vector<int>& channelCounts() const { return m_layout.counts; }
    int totalChannels() const { return m_layout.total; }
    const std::vector<int>& channelMap() const { return m_layout.map; }
    const std::vector<int>& channelOffsets() const { return m_layout.offsets; }

    double eval(std::size_t index, const Eigen::Vector4i& position) const
    {
        const auto c = std::size_t(position[3]);
        // One channel per operand (rows of a matrix product): operand c supplies channel c at
        // the voxel's own index, without looking the layout up.
        const int k = m_layout.oneChannelEach ? int(c) : m_layout.map[c];
        const int j = m_layout.oneChannelEach ? 0 : m_layout.offsets[c];
        const Eigen::Vector4i operandPosition(position[0], position[1], position[2], j);
        const std::size_t voxel = voxelOf(index);
        const std::size_t operandIndex =
            m_layout.oneChannelEach ? voxel : voxel * std::size_t(m_layout.counts[std::size_t(k)]) + std::size_t(j);
        return compile_switch(std::size_t(k), std::index_sequence_for<E...>{}, [&](auto operand) {
            return std::get<decltype(operand)::value>(m_operands).eval(operandIndex, operandPosition);
        });
    }

    /// The channels of voxel `voxel`: each operand fills its own channels, in operand order.
    /// Operands all of one type that fixes their channel count (the rows of a matrix product)
    /// are evaluated together, as lanes, so that what they share is evaluated once.
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int, double* out,
                                          VoxelFrame* frame = nullptr) const
    {
        if constexpr (evaluatesAsLanes)
            evalVoxelLanes<laneChannels, sizeof...(E)>(operandLanes(std::index_sequence_for<E...>{}), voxel, position,
                                                        laneChannels, out, laneChannels, frame);
        else
            evalOperandsVoxel<N>(std::index_sequence_for<E...>{}, voxel, position, out, frame);
    }

    /// Combinations with one layout, as lanes: each operand position evaluated as lanes, at
    /// the places that the types and the known total N tell (see typedChannels).
    template <int N, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalLanes(const Lanes<CombineChannelsTpl, K>& lanes, std::size_t voxel,
                                               const Eigen::Vector4i& position, int channels, double* out, int stride,
                                               VoxelFrame* frame)
    {
        // Types that fix every operand's count (a known total N fixes the one count they leave
        // open) place the channels alike in every lane: no code then evaluates lanes of another
        // layout, which would write at places known only at run time.
        constexpr bool typesFixLayout = unfixedOperands == 0 || (N > 0 && unfixedOperands == 1);
        if constexpr (!typesFixLayout)
            if (!sameLayouts(lanes))
                return forEachLane<K>([&](int k) RIVIZED_VOXEL_INLINE {
                    lanes[std::size_t(k)]->template evalVoxel<N>(voxel, position, channels, out + k * stride, frame);
                });
        evalOperandsLanes<N>(std::index_sequence_for<E...>{}, lanes, voxel, position, out, stride, frame);
    }

    /// Readable for targets of exactly the combination's channel count whose voxels every
    /// operand can supply with its own channels.
    bool readableFor(const ImageDescriptor& grid) const
    {
        if (grid.channels != m_layout.total)
            return false;
        std::size_t k = 0;
        return std::apply(
            [&](const auto&... op) { return (readableOperand(op, grid, m_layout.counts[k++]) && ...); }, m_operands);
    }

    template <class U>
    auto convertToMemImgExpr() const
    {
        return std::apply([](const auto&... op) { return makeCombination(op.template convertToMemImgExpr<U>()...); },
                          m_operands);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        return std::apply([i](const auto&... op) { return makeCombination(op.convertToSharedImgExpr(i)...); },
                          m_operands);
    }

    template <class... Operands>
    static CombineChannelsTpl<const Operands...> makeCombination(const Operands&... operands)
    {
        return CombineChannelsTpl<const Operands...>(operands...);
    }

private:
    static constexpr bool sameOperandTypes = (std::is_same_v<std::remove_const_t<E>, std::remove_const_t<
                                                                                         std::tuple_element_t<0, std::tuple<E...>>>> &&
                                              ...);
    static constexpr int laneChannels = std::remove_const_t<std::tuple_element_t<0, std::tuple<E...>>>::fixedChannels;
    static constexpr bool evaluatesAsLanes = sizeof...(E) > 1 && sameOperandTypes && laneChannels > 0 &&
                                             laneChannels <= maxVoxelChannels;

    // Whether every lane places the channels of its operands alike (only operands whose type
    // does not fix their count can differ).
    template <std::size_t K>
    RIVIZED_VOXEL_INLINE static bool sameLayouts(const Lanes<CombineChannelsTpl, K>& lanes)
    {
        bool same = true;
        for (std::size_t k = 1; k < K; ++k)
            for (std::size_t j = 0; j < sizeof...(E); ++j)
                same = same && lanes[k]->m_layout.counts[j] == lanes[0]->m_layout.counts[j];
        return same;
    }

    template <std::size_t... K>
    auto operandLanes(std::index_sequence<K...>) const
    {
        using Operand = std::remove_const_t<std::tuple_element_t<0, std::tuple<E...>>>;
        return Lanes<Operand, sizeof...(K)>{&std::get<K>(m_operands)...};
    }

    // Operand J of every lane as lanes, each after the channels of the operands before it.
    template <int N, std::size_t... J, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalOperandsLanes(std::index_sequence<J...>, const Lanes<CombineChannelsTpl, K>& lanes,
                                                       std::size_t voxel, const Eigen::Vector4i& position, double* out,
                                                       int stride, VoxelFrame* frame)
    {
        int first = 0;
        (evalOperandLanes<N, J>(lanes, voxel, position, out, stride, first, frame), ...);
    }

    template <int N, std::size_t J, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalOperandLanes(const Lanes<CombineChannelsTpl, K>& lanes, std::size_t voxel,
                                                      const Eigen::Vector4i& position, double* out, int stride,
                                                      int& first, VoxelFrame* frame)
    {
        using Operand = std::remove_const_t<std::tuple_element_t<J, std::tuple<E...>>>;
        constexpr int count = typedChannels<N, J>();
        constexpr int typedFirst = typedFirstChannel<N, J>();
        const int channels = count > 0 ? count : lanes[0]->m_layout.counts[J];
        if constexpr (!suppliesNoChannel<N, J>())
            if (channels > 0)
                evalVoxelLanes<count, K>(
                    laneOperands(lanes, [](const CombineChannelsTpl& c) -> const Operand& { return std::get<J>(c.m_operands); }),
                    voxel, position, channels, out + (typedFirst >= 0 ? typedFirst : first), stride, frame);
        first += channels;
    }

    // Operand K's channel count as its type fixes it (0: known only at run time); how many
    // operands' types fix none; the counts that they fix, together.
    template <std::size_t K>
    static constexpr int operandFixedChannels = std::remove_const_t<std::tuple_element_t<K, std::tuple<E...>>>::fixedChannels;
    static constexpr int unfixedOperands = ((std::remove_const_t<E>::fixedChannels == 0 ? 1 : 0) + ...);
    static constexpr int fixedChannelTotal = (std::remove_const_t<E>::fixedChannels + ...);

    // The channel count of operand K as the types tell it (0: known only at run time). When
    // the combination is evaluated with a known total N, the one operand whose type does not
    // fix its count has N less the others' (readableFor has checked both). A homogeneous
    // position, combineChannels(coordinates, 1.0), then evaluates its coordinates unrolled
    // into fixed places of the voxel, which stay in registers; a count or a place known only
    // at run time sends every voxel's values through memory.
    template <int N, std::size_t K>
    static constexpr int typedChannels()
    {
        constexpr int fixed = operandFixedChannels<K>;
        if constexpr (fixed > 0)
            return fixed;
        else
            return N > 0 && unfixedOperands == 1 && N > fixedChannelTotal ? N - fixedChannelTotal : 0;
    }

    // Whether operand K supplies no channel when the combination is evaluated with a known
    // total N: the one operand whose type does not fix its count has N less the others', none
    // when they fill all N (readableFor has checked the total). Its evaluation is then left out
    // of the code, which would otherwise write its run-time count of values into a voxel buffer
    // sized N (a homogeneous position's coordinates into one value, when only the 1.0 is
    // asked for).
    template <int N, std::size_t K>
    static constexpr bool suppliesNoChannel()
    {
        return operandFixedChannels<K> == 0 && N > 0 && unfixedOperands == 1 && N <= fixedChannelTotal;
    }

    // The first channel of operand K when every count before it is known (-1: at run time).
    template <int N, std::size_t K>
    static constexpr int typedFirstChannel()
    {
        int first = 0;
        bool known = true;
        [&]<std::size_t... J>(std::index_sequence<J...>) {
            ((known = known && (typedChannels<N, J>() > 0 || suppliesNoChannel<N, J>()), first += typedChannels<N, J>()),
             ...);
        }(std::make_index_sequence<K>{});
        return known ? first : -1;
    }

    // Each operand fills its channels after those of the operands before it.
    template <int N, std::size_t... K>
    [[gnu::always_inline]] void evalOperandsVoxel(std::index_sequence<K...>, std::size_t voxel,
                                                  const Eigen::Vector4i& position, double* out, VoxelFrame* frame) const
    {
        int first = 0;
        (evalOperandVoxel<typedChannels<N, K>(), typedFirstChannel<N, K>(), suppliesNoChannel<N, K>()>(
             std::get<K>(m_operands), voxel, position, m_layout.counts[K], out, first, frame),
         ...);
    }

    template <int Count, int TypedFirst, bool NoChannel, class Operand>
    [[gnu::always_inline]] static void evalOperandVoxel(const Operand& operand, std::size_t voxel,
                                                        const Eigen::Vector4i& position, int channels, double* out,
                                                        int& first, VoxelFrame* frame)
    {
        // A count that the types tell is the operand's (readableFor), never 0.
        if constexpr (!NoChannel)
            if (Count > 0 || channels > 0)
                operand.template evalVoxel<Count>(voxel, position, channels, out + (TypedFirst >= 0 ? TypedFirst : first),
                                                  frame);
        first += channels;
    }

    template <class Operand>
    static bool readableOperand(const Operand& operand, const ImageDescriptor& grid, int channels)
    {
        // An operand without channels supplies no output channel and is never read.
        if (channels == 0)
            return true;
        ImageDescriptor operandGrid = grid;
        operandGrid.channels = channels;
        const bool countAsTyped = Operand::fixedChannels == 0 || Operand::fixedChannels == channels;
        return countAsTyped && operand.readableFor(operandGrid);
    }

    // The voxel of an output element. Combinations of 3 and 4 channels (vectors, homogeneous
    // points) divide by a constant, which compiles to a multiplication.
    std::size_t voxelOf(std::size_t index) const
    {
        switch (m_layout.total)
        {
            case 1: return index;
            case 3: return index / 3;
            case 4: return index / 4;
            default: return index / std::size_t(m_layout.total);
        }
    }

    // The operand types are const; the tuple is not, so that the GPU faces of the operands can
    // be handed out in both forms.
    std::tuple<std::remove_const_t<E>...> m_operands;
    ChannelLayout m_layout;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
namespace internal
{
template <class A>
auto asChannelOperand(const A& a)
{
    if constexpr (std::is_arithmetic_v<A>)
        return Scalar<double>(static_cast<double>(a));
    else
        return a;
}
}    // namespace internal

/// The combination of the operands' channels, in argument order; a plain number enters as a
/// Scalar<double> (one channel).
template <class... A>
auto combineChannels(const A&... operands)
{
    return internal::CombineChannelsTpl<const decltype(internal::asChannelOperand(operands))...>(
        internal::asChannelOperand(operands)...);
}
}    // namespace Revududu::ImageMath
