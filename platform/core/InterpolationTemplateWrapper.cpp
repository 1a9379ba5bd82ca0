#include "platform/core/InterpolationTemplateWrapper.h"

#include <cmath>

namespace Revududu::Math::Interpolation::Impl
{
namespace
{
/// Adds one corner column (the voxels at z0 and z1 above one (x, y) corner) to `out`.
void addColumn(const float* data, int channels, std::int64_t lower, std::int64_t upper, double lowerWeight,
               double upperWeight, double* out)
{
    const float* low = data + lower * channels;
    const float* up = data + upper * channels;
    for (int k = 0; k < channels; ++k)
    {
        // The upper term is fused onto the lower product, as the host computes it. A corner of
        // weight 0 is skipped rather than read: it adds nothing either way for finite samples.
        if (lowerWeight != 0.0 && upperWeight != 0.0)
            out[k] += std::fma(upperWeight, double(up[k]), lowerWeight * double(low[k]));
        else if (lowerWeight != 0.0)
            out[k] += lowerWeight * double(low[k]);
        else if (upperWeight != 0.0)
            out[k] += upperWeight * double(up[k]);
    }
}
}    // namespace

void TemplateWrapper<float, 2, 2>::interpolationStep(const Eigen::Vector3d& t, const Eigen::Vector3d& u,
                                                     const Eigen::Vector3i& dims, const float* data, int channels,
                                                     std::int64_t index, std::int64_t stride, double weight,
                                                     double* out)
{
    if (channels <= 0 || !data || stride <= 0 || (dims.array() <= 0).any() || index < 0)
        return;
    const std::int64_t rowStep = stride * dims.x();
    const std::int64_t sliceStep = rowStep * dims.y();
    const std::int64_t voxel = index / stride;
    const std::int64_t x = voxel % dims.x();
    const std::int64_t y = voxel / dims.x() % dims.y();
    const std::int64_t z = voxel / (std::int64_t(dims.x()) * dims.y());
    if (z >= dims.z())
        return;

    // Steps to the upper corner along each axis; 0 on the last plane, which has no upper neighbour.
    const std::int64_t stepX = x + 1 < dims.x() ? stride : 0;
    const std::int64_t stepY = y + 1 < dims.y() ? rowStep : 0;
    const std::int64_t stepZ = z + 1 < dims.z() ? sliceStep : 0;

    struct Column
    {
        std::int64_t offset;
        double weight;
    };
    const Column columns[4] = {
        {0, weight * u.x() * u.y()},
        {stepY, weight * u.x() * t.y()},
        {stepX, weight * t.x() * u.y()},
        {stepX + stepY, weight * t.x() * t.y()},
    };
    for (const Column& column : columns)
    {
        const std::int64_t lower = index + column.offset;
        addColumn(data, channels, lower, lower + stepZ, column.weight * u.z(), column.weight * t.z(), out);
    }
}
}    // namespace Revududu::Math::Interpolation::Impl
