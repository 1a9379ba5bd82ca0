#pragma once

#include <cstddef>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Where the output channels of a channel combination come from: each operand's channel
/// count, their total, and for every output channel the operand that supplies it (channel
/// map) and that operand's channel (channel offset). The operands' channels follow each other
/// in operand order; an operand without channels supplies none.
///
/// Kept out of the combination's template so that every combination shares this code.
struct ChannelLayout
{
    ChannelLayout();
    explicit ChannelLayout(std::vector<int> channelCounts);
    ChannelLayout(const ChannelLayout& other);
    ChannelLayout& operator=(const ChannelLayout& other);
    ~ChannelLayout();

    /// For every output channel, the position of the operand that supplies it.
    static std::vector<int> channelMap(const std::vector<int>& channelCounts);
    /// For every output channel, the channel of its operand that it shows.
    static std::vector<int> channelOffsets(const std::vector<int>& channelCounts);

    std::vector<int> counts;
    int total = 0;
    std::vector<int> map;
    std::vector<int> offsets;
    /// Every operand has one channel (the rows of a matrix product): operand c supplies
    /// channel c.
    bool oneChannelEach = false;
};
}    // namespace Revududu::ImageMath::internal
