/*
 * Expands per-operand channel counts into flat tables indexed by output channel, both filled by
 * one shared loop so that their entries line up.
 */
#include "imagemath/ChannelLayout.h"

#include <algorithm>
#include <numeric>

namespace Revududu::ImageMath::internal
{
namespace
{
template <class F>
std::vector<int> perOutputChannel(const std::vector<int>& channelCounts, F entry)
{
    std::vector<int> result;
    // A negative sum cast to std::size_t would become a huge reservation, hence the floor at 0.
    result.reserve(std::size_t(std::max(std::accumulate(channelCounts.begin(), channelCounts.end(), 0), 0)));
    for (int k = 0; k < int(channelCounts.size()); ++k)
        for (int j = 0; j < channelCounts[std::size_t(k)]; ++j)
            result.push_back(entry(k, j));
    return result;
}
}    // namespace

ChannelLayout::ChannelLayout() = default;

// Members initialise in declaration order, so counts must stay declared first: the others read it
// after the argument has been moved from. An empty list sets oneChannelEach to true, unlike
// default construction.
ChannelLayout::ChannelLayout(std::vector<int> channelCounts)
    : counts(std::move(channelCounts))
    , total(std::accumulate(counts.begin(), counts.end(), 0))
    , map(channelMap(counts))
    , offsets(channelOffsets(counts))
    , oneChannelEach(std::all_of(counts.begin(), counts.end(), [](int n) { return n == 1; }))
{
}

ChannelLayout::ChannelLayout(const ChannelLayout& other) = default;
ChannelLayout& ChannelLayout::operator=(const ChannelLayout& other) = default;
ChannelLayout::~ChannelLayout() = default;

std::vector<int> ChannelLayout::channelMap(const std::vector<int>& channelCounts)
{
    // Counts {2, 0, 1} give {0, 0, 2}.
    return perOutputChannel(channelCounts, [](int operand, int) { return operand; });
}

std::vector<int> ChannelLayout::channelOffsets(const std::vector<int>& channelCounts)
{
    // Counts {2, 0, 1} give {0, 1, 0}.
    return perOutputChannel(channelCounts, [](int, int channel) { return channel; });
}
}    // namespace Revududu::ImageMath::internal
