#pragma once

#include "bench/SmokeRun.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>

namespace Revududu::Bench
{
/// The weight that the position-sum benchmarks sum over: a 256³ float image (16³ in the brief
/// run) of spacing (0.8, 0.9, 1.1), turned and moved in the world, with values in (0, 1], made
/// once per process.
inline SharedImage& placedWeightImage()
{
    static const std::unique_ptr<SharedImage> made = [] {
        const int edge = smokeRun() ? 16 : 256;
        ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(edge));
        d.spacing = Eigen::Vector3d(0.8, 0.9, 1.1);
        const Eigen::Affine3d toWorld =
            Eigen::Translation3d(300, -20, 15) * Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 3).normalized());
        auto image = std::make_unique<SharedImage>(ImageDescriptorWorld(d, toWorld.matrix()));
        float* w = static_cast<TypedImage<float>*>(image->mem())->pointer();
        for (std::size_t i = 0; i < d.numberOfElements(); ++i)
            w[i] = float(std::exp(-double(i % 1009) / 300.0));
        return image;
    }();
    return *made;
}
}    // namespace Revududu::Bench
