#include "imageutils/LargestConnectedComponent.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
constexpr int W = 16, H = 12, S = 10;

std::size_t voxelAt(int x, int y, int z)
{
    return std::size_t((z * H + y) * W + x);
}

/// A two-channel 16-bit image with shift 100 (intensity 0 stored as 100): channel 0 holds
/// 100 + value(x, y, z), channel 1 holds 100 + 7.
std::shared_ptr<SharedImage> imageOf(const std::function<int(int, int, int)>& value)
{
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i(W, H, S), 2);
    d.shift = 100.0;
    auto mem = std::make_shared<TypedImage<short>>(d);
    for (int z = 0; z < S; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                mem->pointer()[voxelAt(x, y, z) * 2] = short(100 + value(x, y, z));
                mem->pointer()[voxelAt(x, y, z) * 2 + 1] = 107;
            }
    return std::make_shared<SharedImage>(std::move(mem));
}

std::vector<short> storedOf(SharedImage& image)
{
    const auto& typed = dynamic_cast<TypedImage<short>&>(*image.mem());
    return {typed.pointer(), typed.pointer() + typed.size()};
}

bool inBox(int x, int y, int z, const Eigen::Vector3i& from, const Eigen::Vector3i& size)
{
    const Eigen::Vector3i p(x, y, z);
    return (p.array() >= from.array()).all() && (p.array() < (from + size).array()).all();
}
}    // namespace

TEST(LargestConnectedComponentTest, KeepsOnlyTheLargestFaceConnectedBlob)
{
    // A blob of 100 voxels (5 × 5 × 4), one of 30 (5 × 3 × 2), a voxel touching the large blob
    // only at a corner, and a bridge of values at the threshold joining the small blob to the
    // large one, which is not foreground.
    const Eigen::Vector3i large(1, 1, 2), small(9, 2, 5);
    auto value = [&](int x, int y, int z) {
        if (inBox(x, y, z, large, {5, 5, 4}))
            return 10 + x + y + z;
        if (inBox(x, y, z, small, {5, 3, 2}))
            return 50;
        if (x == 6 && y == 6 && z == 6)
            return 40;
        if (y == 3 && z == 5 && x >= 6 && x < 9)
            return 2;
        return 0;
    };
    // An image held only in memory is masked on the CPU (and gets no GPU copy); one with a GPU
    // copy on the GPU where OpenGL is on, which leaves that copy holding the result. Both keep
    // the same voxels.
    for (bool gpuCopy : {false, true})
    {
        SCOPED_TRACE(gpuCopy ? "with a GPU copy" : "in memory");
        const auto image = imageOf(value);
        if (gpuCopy)
            image->gl();
        ASSERT_TRUE(setZeroOutsideOfLargestConnectedComponent(*image, 2.0));
        EXPECT_EQ(Testing::gpuCopyHoldsTheMemoryCopy(*image), gpuCopy && Testing::glAvailable());

        const std::vector<short> stored = storedOf(*image);
        for (int z = 0; z < S; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                {
                    const bool kept = inBox(x, y, z, large, {5, 5, 4});
                    const std::size_t i = voxelAt(x, y, z) * 2;
                    ASSERT_EQ(stored[i], kept ? 100 + value(x, y, z) : 100) << x << " " << y << " " << z;
                    ASSERT_EQ(stored[i + 1], kept ? 107 : 100) << x << " " << y << " " << z;
                }
    }
}

TEST(LargestConnectedComponentTest, WithoutForegroundTheImageIsKeptAndTheFailureLogged)
{
    const auto image = imageOf([](int x, int, int) { return x == 3 ? 2 : 0; });
    const std::vector<short> before = storedOf(*image);
    const unsigned revision = image->memRevision();
    ScopedLogCapture log;
    EXPECT_FALSE(setZeroOutsideOfLargestConnectedComponent(*image, 2.0));
    EXPECT_EQ(storedOf(*image), before);
    EXPECT_EQ(image->memRevision(), revision);
    const std::vector<Log::Message> errors = log.messages(Log::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].category, "");
    EXPECT_EQ(errors[0].text, "Failed to compute connected components");
}
