#pragma once

#include "platform/image/SharedImage.h"
#include "platform/imagemath/DeviceStrategy.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

// Where a test's images lie, in memory or with a GPU copy too, and where the device rule then
// sends a tree: the placements and the strategy table that the tests of GPU paths share.
namespace Revududu::Testing
{
/// Images held in memory only, or with a GPU copy as well.
struct DataPlacement
{
    bool gpuCopy = false;

    const char* name() const { return gpuCopy ? "with a GPU copy" : "in memory"; }
    /// Whether a tree that follows its data runs on the GPU here: with a GPU copy and OpenGL.
    bool followedToGpu() const { return gpuCopy && glAvailable(); }
    /// `image`, given a GPU copy when the placement has one.
    std::shared_ptr<SharedImage> place(std::shared_ptr<SharedImage> image) const
    {
        if (gpuCopy)
            image->gl();
        return image;
    }
};

/// Calls check(placement) for images in memory, then with a GPU copy, each under a trace that
/// names the placement.
template <class F>
void forEachPlacement(F&& check)
{
    for (bool gpuCopy : {false, true})
    {
        const DataPlacement placement{gpuCopy};
        SCOPED_TRACE(placement.name());
        check(placement);
    }
}

/// The device rule as a table: per strategy, whether a tree goes to the GPU with its data in
/// memory ([0]) and with a GPU copy ([1]), OpenGL given.
struct StrategyRow
{
    ImageMath::DeviceStrategy strategy;
    std::array<bool, 2> sent;
};
inline constexpr StrategyRow strategyTable[] = {
    {ImageMath::DeviceStrategy::CpuOnly, {false, false}},
    {ImageMath::DeviceStrategy::PreferGpu, {true, true}},
    {ImageMath::DeviceStrategy::FollowData, {false, true}},
};

/// Calls check(strategy, placement, sent) for every strategy and placement, under a trace that
/// names both; `sent` is the table's answer, OpenGL given.
template <class F>
void forEachStrategyAndPlacement(F&& check)
{
    for (const StrategyRow& row : strategyTable)
    {
        SCOPED_TRACE(testing::Message() << "strategy " << int(row.strategy));
        forEachPlacement([&](const DataPlacement& placement) { check(row.strategy, placement, row.sent[placement.gpuCopy]); });
    }
}
}    // namespace Revududu::Testing
