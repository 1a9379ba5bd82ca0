#include "platform/algorithms/GaussianSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Revududu
{
namespace
{
// Smaller grids are smoothed on one thread: a pass over them takes a few milliseconds, about
// what handing work to threads costs on a busy machine.
constexpr std::size_t parallelVoxels = std::size_t(1) << 20;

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

// Convolves along one axis, seeing the values as blocks [outer][length][inner]: `length`
// values along the axis, `inner` contiguous floats per step along it. Tiles of at most
// tileWidth inner floats are copied into a buffer padded with the zeros beyond the border, so
// the kernel runs over contiguous memory without bound checks.
void convolveAxis(std::vector<float>& values, std::size_t outer, std::size_t length, std::size_t inner,
                  const std::vector<float>& kernel, bool parallel)
{
    constexpr std::size_t tileWidth = 256;
    const std::size_t radius = kernel.size() - 1;
    const std::size_t tilesPerBlock = (inner + tileWidth - 1) / tileWidth;
    const long tiles = long(outer * tilesPerBlock);
#pragma omp parallel if (parallel)
    {
        std::vector<float> buffer((length + 2 * radius) * tileWidth, 0.0f);
        std::vector<float> sum(tileWidth);
#pragma omp for schedule(static)
        for (long tile = 0; tile < tiles; ++tile)
        {
            const std::size_t block = std::size_t(tile) / tilesPerBlock;
            const std::size_t from = (std::size_t(tile) % tilesPerBlock) * tileWidth;
            const std::size_t width = std::min(tileWidth, inner - from);
            float* data = values.data() + block * length * inner + from;
            float* padded = buffer.data() + radius * width;
            std::fill(buffer.begin(), buffer.begin() + std::ptrdiff_t(radius * width), 0.0f);
            std::fill(buffer.begin() + std::ptrdiff_t((radius + length) * width),
                      buffer.begin() + std::ptrdiff_t((2 * radius + length) * width), 0.0f);
            if (width == inner)
                std::copy(data, data + length * inner, padded);
            else
                for (std::size_t i = 0; i < length; ++i)
                    std::copy(data + i * inner, data + i * inner + width, padded + i * width);
            for (std::size_t i = 0; i < length; ++i)
            {
                const float* centre = padded + i * width;
                for (std::size_t k = 0; k < width; ++k)
                    sum[k] = kernel[0] * centre[k];
                for (std::size_t j = 1; j <= radius; ++j)
                {
                    const float* before = centre - j * width;
                    const float* after = centre + j * width;
                    const float weight = kernel[j];
                    for (std::size_t k = 0; k < width; ++k)
                        sum[k] += weight * (before[k] + after[k]);
                }
                float* out = data + i * inner;
                for (std::size_t k = 0; k < width; ++k)
                    out[k] = sum[k];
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
    // The centre weight and one side: the kernel is symmetric.
    const std::vector<float> half(weights.begin() + std::ptrdiff_t(weights.size() / 2), weights.end());
    const std::size_t c = std::size_t(channels);
    const std::size_t nx = std::size_t(dims.x()), ny = std::size_t(dims.y()), nz = std::size_t(dims.z());
    const bool parallel = nx * ny * nz >= parallelVoxels;
    if (nx > 1)
        convolveAxis(values, ny * nz, nx, c, half, parallel);
    if (ny > 1)
        convolveAxis(values, nz, ny, nx * c, half, parallel);
    if (nz > 1)
        convolveAxis(values, 1, nz, nx * ny * c, half, parallel);
}
}    // namespace Revududu
