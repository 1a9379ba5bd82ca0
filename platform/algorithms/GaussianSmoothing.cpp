#include "platform/algorithms/GaussianSmoothing.h"

#include "platform/algorithms/ScalarGrid.h"

#include <cmath>

namespace Revududu
{
namespace
{
std::vector<double> kernel(double sigma)
{
    const int radius = int(std::ceil(3.0 * sigma));
    std::vector<double> weights(std::size_t(2 * radius + 1));
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i)
        total += weights[std::size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& w : weights)
        w /= total;
    return weights;
}

// Convolves every line along one axis; `stride` is the element distance of neighbours along
// it, `lines` lists the first element of every line.
void convolveLines(std::vector<float>& values, int length, std::size_t stride, const std::vector<std::size_t>& lines,
                   int channels, const std::vector<double>& weights)
{
    const int radius = int(weights.size() / 2);
    const bool parallel = values.size() / std::size_t(channels) >= ScalarGrid::parallelVoxels;
#pragma omp parallel if (parallel)
    {
        std::vector<double> line(std::size_t(length) * std::size_t(channels));
#pragma omp for
        for (std::size_t l = 0; l < lines.size(); ++l)
        {
            const std::size_t first = lines[l];
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < channels; ++c)
                    line[std::size_t(i * channels + c)] = values[first + std::size_t(i) * stride + std::size_t(c)];
            for (int i = 0; i < length; ++i)
            {
                for (int c = 0; c < channels; ++c)
                {
                    double sum = 0.0;
                    const int from = std::max(-radius, -i);
                    const int to = std::min(radius, length - 1 - i);
                    for (int k = from; k <= to; ++k)
                        sum += weights[std::size_t(k + radius)] * line[std::size_t((i + k) * channels + c)];
                    values[first + std::size_t(i) * stride + std::size_t(c)] = float(sum);
                }
            }
        }
    }
}
}    // namespace

void smoothGaussian(std::vector<float>& values, const Eigen::Vector3i& dims, int channels, double sigma)
{
    if (!(sigma > 0.0) || values.empty())
        return;
    const std::vector<double> weights = kernel(sigma);
    const std::size_t c = std::size_t(channels);
    const std::size_t nx = std::size_t(dims.x()), ny = std::size_t(dims.y()), nz = std::size_t(dims.z());
    const std::size_t strides[3] = {c, nx * c, nx * ny * c};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (dims[axis] < 2)
            continue;
        // The first element of every line along the axis: all voxels whose index on it is 0.
        std::vector<std::size_t> lines;
        for (std::size_t z = 0; z < (axis == 2 ? 1 : nz); ++z)
            for (std::size_t y = 0; y < (axis == 1 ? 1 : ny); ++y)
                for (std::size_t x = 0; x < (axis == 0 ? 1 : nx); ++x)
                    lines.push_back(z * strides[2] + y * strides[1] + x * strides[0]);
        convolveLines(values, dims[axis], strides[axis], lines, channels, weights);
    }
}
}    // namespace Revududu
