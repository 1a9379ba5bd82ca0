#pragma once

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Core>
#include <omp.h>

#include <vector>

namespace Revududu::Bench
{
/// Σ w(v)·(X, Y, Z, 1) over the voxels of a float image, (X, Y, Z) each voxel centre in the
/// world: the anchor the reduction benchmarks measure the engine against, written as a user
/// would, one pass with per-thread double sums over a static block of slices, added in thread
/// order.
template <class WeightOf>
Eigen::Vector4d handPositionSums(const SharedImage& image, WeightOf weightOf)
{
    const ImageDescriptor d = image.descriptor();
    const float* values = static_cast<const TypedImage<float>*>(image.mem())->pointer();
    const Eigen::Matrix4d m = image.matrixToWorld();
    std::vector<Eigen::Vector4d> partial(std::size_t(omp_get_max_threads()), Eigen::Vector4d::Zero());
#pragma omp parallel
    {
        Eigen::Vector4d s = Eigen::Vector4d::Zero();
#pragma omp for schedule(static) nowait
        for (int z = 0; z < d.slices; ++z)
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                {
                    const Eigen::Vector4d c(((x - d.width * 0.5) + 0.5) * d.spacing[0],
                                            ((y - d.height * 0.5) + 0.5) * d.spacing[1],
                                            ((z - d.slices * 0.5) + 0.5) * d.spacing[2], 1.0);
                    const double v = values[(std::size_t(z) * std::size_t(d.height) + std::size_t(y)) *
                                                std::size_t(d.width) +
                                            std::size_t(x)];
                    s += (m * c) * weightOf(v);
                }
        partial[std::size_t(omp_get_thread_num())] = s;
    }
    Eigen::Vector4d sum = Eigen::Vector4d::Zero();
    for (const Eigen::Vector4d& s : partial)
        sum += s;
    return sum;
}
}    // namespace Revududu::Bench
