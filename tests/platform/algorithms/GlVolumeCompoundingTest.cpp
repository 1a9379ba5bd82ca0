#include "platform/algorithms/GlVolumeCompounding.h"

#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// A float volume of 4³ unit voxels holding `value`, centred on `centre` (world mm).
std::unique_ptr<SharedImageSet> constantVolume(float value, const Eigen::Vector3d& centre)
{
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = centre;
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {4, 4, 4}), toWorld));
    auto* typed = dynamic_cast<TypedImage<float>*>(image->mem());
    std::fill(typed->pointer(), typed->pointer() + 64, value);
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::move(image));
    return set;
}
}    // namespace

// The first volume lies on the grid; the second is half a voxel off along x (so it is sampled)
// and one voxel up along y, which leaves corners of the union that neither covers.
TEST(GlVolumeCompoundingTest, AVolumeOffTheLatticeIsSampledIntoTheUnionOfBoth)
{
    const std::unique_ptr<SharedImageSet> onGrid = constantVolume(2.0f, Eigen::Vector3d::Zero());
    const std::unique_ptr<SharedImageSet> offGrid = constantVolume(4.0f, Eigen::Vector3d(2.5, 1.0, 0.0));
    for (const int mode : {int(GlVolumeCompounding::Mean), int(GlVolumeCompounding::Maximum)})
    {
        SCOPED_TRACE(mode);
        GlVolumeCompounding compounding({onGrid.get(), offGrid.get()});
        compounding.setMode(mode);
        compounding.compute();
        ASSERT_EQ(compounding.status(), Algorithm::Success);
        std::vector<std::unique_ptr<SharedImageSet>> output = compounding.takeOutput().extractAll<SharedImageSet>();
        ASSERT_EQ(output.size(), 1u);
        const SharedImage& image = *output.front()->get();
        ASSERT_EQ(image.descriptor().dimensions(), Eigen::Vector3i(7, 5, 4));
        // The first volume's voxel (0, 0, 0) stays where it was.
        EXPECT_TRUE((image.descriptorWorld().pixelToWorldMatrix() * Eigen::Vector4d(0, 0, 0, 1))
                        .isApprox(Eigen::Vector4d(-1.5, -1.5, -1.5, 1)));
        const float* values = dynamic_cast<const TypedImage<float>*>(image.mem())->pointer();
        int mismatches = 0;
        for (int z = 0, i = 0; z < 4; ++z)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x, ++i)
                {
                    const bool first = x <= 3 && y <= 3;
                    const bool second = x >= 2 && y >= 1;
                    float expected = second ? 4.0f : first ? 2.0f : 0.0f;
                    if (first && second && mode == GlVolumeCompounding::Mean)
                        expected = 3.0f;
                    mismatches += values[i] != expected;
                }
        EXPECT_EQ(mismatches, 0);
    }
}
