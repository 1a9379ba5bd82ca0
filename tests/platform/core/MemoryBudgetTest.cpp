// How large a grid an algorithm's parameters may make it build: the ceiling on voxels, and the
// memory the process can still take, which the address-space limit (ulimit -v) bounds.
#include "platform/core/MemoryBudget.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Revududu;

TEST(MemoryBudgetTest, AGridIsRefusedBeyondTheCeilingOrTheMemoryInOneLine)
{
    const std::string cause = "\"resolution\" 0.5 mm";
    // 2^27 voxels exactly is the largest grid.
    EXPECT_EQ(MemoryBudget::gridRefusal(cause, "a grid", Eigen::Vector3d(512, 512, 512), 1.0), std::nullopt);
    EXPECT_EQ(MemoryBudget::gridRefusal(cause, "a grid", Eigen::Vector3d(512, 512, 513), 1.0),
              "\"resolution\" 0.5 mm implies a grid of 512 x 512 x 513 voxels, more than the 134217728 (2^27) a grid "
              "may hold");
    EXPECT_EQ(MemoryBudget::gridRefusal(cause, "a grid", Eigen::Vector3d(INFINITY, 1, 1), 1.0),
              "\"resolution\" 0.5 mm implies a grid of inf x 1 x 1 voxels, more than the 134217728 (2^27) a grid may "
              "hold");
    EXPECT_NE(MemoryBudget::gridRefusal(cause, "a grid", Eigen::Vector3d(NAN, 1, 1), 1.0), std::nullopt);
    // A few voxels of an absurd size exceed any machine.
    const std::optional<std::string> memory = MemoryBudget::gridRefusal(cause, "a grid", Eigen::Vector3d(2, 2, 2), 1e30);
    ASSERT_TRUE(memory);
    EXPECT_TRUE(memory->starts_with("\"resolution\" 0.5 mm implies a grid of 2 x 2 x 2 voxels: ")) << *memory;
    EXPECT_TRUE(memory->ends_with(" GiB this process can still take")) << *memory;
    EXPECT_EQ(memory->find('\n'), std::string::npos);
}

// Under an address-space limit only what the limit leaves beside the process's own mappings
// counts, however much memory the machine has.
TEST(MemoryBudgetTest, TheAddressSpaceLimitBoundsWhatIsAvailable)
{
    const double unlimited = MemoryBudget::availableBytes();
    EXPECT_GT(unlimited, 0.0);
    EXPECT_EQ(MemoryBudget::beyondMemory(0.0), std::nullopt);

    // In a child process, so that the limit binds nothing else: 64 MiB beyond what it maps.
    const std::string answer = Testing::answerUnderAddressSpaceLimit(
        std::uint64_t(64) << 20, [] { return std::to_string(MemoryBudget::availableBytes()); });
    ASSERT_FALSE(answer.empty());
    const double available = std::stod(answer);
    EXPECT_LE(available, 64.0 * 1024 * 1024);
    EXPECT_GT(available, 32.0 * 1024 * 1024);
}
