/*
 * Smooths volumes in place with a Gaussian, as one 1D convolution per axis in the order x, y, z,
 * each pass working on the result of the one before. gaussianFilterEach() picks the usable
 * volumes, builds a kernel per axis and sends x, whose lines are contiguous, to convolveLines()
 * and the other axes to convolveAxis(), which gathers strided data into padded tiles. Both read
 * from a buffer owned by the thread, so writing back never disturbs values still needed.
 * gaussianFilter() is the same path for a single volume.
 */
#include "platform/algorithms/GaussianFilter.h"

#include "platform/algorithms/WorthThreads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Revududu
{
namespace
{
/// The weights of offsets 0 … r, normalised over −r … r: the kernel is symmetric.
std::vector<double> halfKernel(double sigma)
{
    // The kernel is cut at three sigma, rounded up: sigma 0.5 gives radius 2 and three stored
    // weights. Sigma must be positive, since the exponent divides by its square;
    // gaussianFilterEach() sees to that.
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> weights(static_cast<std::size_t>(radius + 1));
    double sum = 0.0;
    for (int t = 0; t <= radius; ++t)
    {
        weights[std::size_t(t)] = std::exp(-0.5 * double(t) * double(t) / (sigma * sigma));
        // A weight beyond the centre stands for both −t and t, so it counts twice. For sigma 0.5
        // the sum is 1 + 2·0.1353 + 2·0.0003 ≈ 1.271, which leaves weights of about 0.787, 0.106
        // and 0.0003.
        sum += t == 0 ? weights[0] : 2.0 * weights[std::size_t(t)];
    }
    for (double& w : weights)
        w /= sum;
    return weights;
}

/// The layout of an axis: each volume holds `outer` blocks of `length` steps along the axis,
/// a step being `inner` contiguous values.
struct AxisLayout
{
    // The product of the three is the voxel count. A volume of 4 × 3 × 2 voxels has {2, 3, 4}
    // along y and {1, 2, 12} along z.
    std::size_t outer, length, inner;
};

/// Convolves every contiguous line (the x axis) of every volume, one line at a time, with the
/// inner loop along the line.
template <class T>
void convolveLines(const std::vector<std::vector<T>*>& volumes, std::size_t lines, std::size_t length,
                   const std::vector<double>& kernel, GaussianBorder border)
{
    const std::size_t radius = kernel.size() - 1;
    // Converted to T once, so that the inner loops over float data stay in single precision.
    const std::vector<T> weights(kernel.begin(), kernel.end());
    const std::ptrdiff_t count = std::ptrdiff_t(lines * volumes.size());
#pragma omp parallel if (worthThreads(lines * length * volumes.size()))
    {
        // Declared inside the parallel region, so each thread has its own. The padding is a full
        // radius on both sides even when that exceeds the line: 3 values with radius 5 take a
        // buffer of 13.
        std::vector<T> buffer(length + 2 * radius);
        std::vector<T> sum(length);
#pragma omp for schedule(static)
        for (std::ptrdiff_t job = 0; job < count; ++job)
        {
            T* line = volumes[std::size_t(job) / lines]->data() + (std::size_t(job) % lines) * length;
            T* centre = buffer.data() + radius;
            std::copy(line, line + length, centre);
            const bool zero = border == GaussianBorder::Zero;
            std::fill(buffer.data(), centre, zero ? T(0) : line[0]);
            std::fill(centre + length, centre + length + radius, zero ? T(0) : line[length - 1]);
            for (std::size_t x = 0; x < length; ++x)
                sum[x] = weights[0] * centre[x];
            // Offsets run outside and positions inside, so each inner loop is one long contiguous
            // run, and the symmetric pair shares a multiplication.
            for (std::size_t j = 1; j <= radius; ++j)
            {
                const T w = weights[j];
                const T* below = centre - j;
                const T* above = centre + j;
                for (std::size_t x = 0; x < length; ++x)
                    sum[x] += w * (below[x] + above[x]);
            }
            std::copy(sum.begin(), sum.end(), line);
        }
    }
}

/// Convolves every volume along one axis. Tiles of at most tileWidth contiguous values are
/// copied into a buffer padded beyond the border, so that the kernel runs over contiguous
/// memory without bound checks; the tiles of all volumes are shared among the threads in one go.
template <class T>
void convolveAxis(const std::vector<std::vector<T>*>& volumes, const AxisLayout& axis, const std::vector<double>& kernel,
                  GaussianBorder border)
{
    constexpr std::size_t tileWidth = 256;
    const std::size_t radius = kernel.size() - 1;
    const std::vector<T> weights(kernel.begin(), kernel.end());
    // Rounded up, so the last tile of a block may be narrower: 600 contiguous values make tiles of
    // 256, 256 and 88.
    const std::size_t tilesPerBlock = (axis.inner + tileWidth - 1) / tileWidth;
    const std::size_t tilesPerVolume = axis.outer * tilesPerBlock;
    const std::ptrdiff_t tiles = std::ptrdiff_t(tilesPerVolume * volumes.size());
    const std::size_t voxels = axis.outer * axis.length * axis.inner * volumes.size();
#pragma omp parallel if (worthThreads(voxels))
    {
        std::vector<T> buffer((axis.length + 2 * radius) * std::min(tileWidth, axis.inner));
        std::vector<T> sum(tileWidth);
#pragma omp for schedule(static)
        for (std::ptrdiff_t tile = 0; tile < tiles; ++tile)
        {
            // Splits the running number into volume, block and offset. With 3 tiles per block and
            // 10 blocks per volume, tile 37 is number 7 of volume 1, hence block 2, starting at
            // value 256. No two tiles overlap, so threads never write the same value.
            const std::size_t volume = std::size_t(tile) / tilesPerVolume;
            const std::size_t inVolume = std::size_t(tile) % tilesPerVolume;
            const std::size_t block = inVolume / tilesPerBlock;
            const std::size_t from = (inVolume % tilesPerBlock) * tileWidth;
            const std::size_t width = std::min(tileWidth, axis.inner - from);
            T* data = volumes[volume]->data() + block * axis.length * axis.inner + from;
            // Steps are packed `width` apart rather than tileWidth, so a narrow tile uses only the
            // front of the buffer.
            T* padded = buffer.data() + radius * width;
            for (std::size_t i = 0; i < axis.length; ++i)
                std::copy(data + i * axis.inner, data + i * axis.inner + width, padded + i * width);
            const T* first = padded;
            const T* last = padded + (axis.length - 1) * width;
            T* after = padded + axis.length * width;
            const bool zero = border == GaussianBorder::Zero;
            // Must follow the copy above, because the repeated border is taken from the first and
            // last steps in the buffer.
            for (std::size_t j = 0; j < radius; ++j)
                for (std::size_t k = 0; k < width; ++k)
                {
                    buffer[j * width + k] = zero ? T(0) : first[k];
                    after[j * width + k] = zero ? T(0) : last[k];
                }
            for (std::size_t i = 0; i < axis.length; ++i)
            {
                const T* centre = padded + i * width;
                for (std::size_t k = 0; k < width; ++k)
                    sum[k] = weights[0] * centre[k];
                for (std::size_t j = 1; j <= radius; ++j)
                {
                    const T* below = centre - j * width;
                    const T* above = centre + j * width;
                    const T w = weights[j];
                    for (std::size_t k = 0; k < width; ++k)
                        sum[k] += w * (below[k] + above[k]);
                }
                // The result goes straight into the volume, while later steps still read
                // unsmoothed values from the buffer.
                std::copy(sum.begin(), sum.begin() + std::ptrdiff_t(width), data + i * axis.inner);
            }
        }
    }
}
}    // namespace

template <class T>
void gaussianFilterEach(const std::vector<std::vector<T>*>& volumes, const Eigen::Vector3i& dims,
                        const Eigen::Vector3d& sigmaVoxels, GaussianBorder border)
{
    // Two negative counts would multiply to a positive product and could match a volume's size, so
    // the signs are tested first.
    if ((dims.array() <= 0).any())
        return;
    std::vector<std::vector<T>*> matching;
    // Null entries and volumes of another size are skipped silently and stay unchanged; the others
    // are still filtered.
    for (std::vector<T>* values : volumes)
        if (values && values->size() == std::size_t(dims.cast<std::ptrdiff_t>().prod()))
            matching.push_back(values);
    if (matching.empty())
        return;
    const std::size_t w = std::size_t(dims.x()), h = std::size_t(dims.y()), d = std::size_t(dims.z());
    // An axis of a single voxel is left alone, so a one-slice volume is not dimmed by a Zero
    // border. A sigma that is zero, negative or NaN also skips its axis.
    if (sigmaVoxels.x() > 0.0 && w > 1)
        convolveLines(matching, h * d, w, halfKernel(sigmaVoxels.x()), border);
    if (sigmaVoxels.y() > 0.0 && h > 1)
        convolveAxis(matching, {d, h, w}, halfKernel(sigmaVoxels.y()), border);
    // The whole volume is one block here and a step is a full slice, so a tile may run across row
    // ends; each value is still combined only with those at its own x and y.
    if (sigmaVoxels.z() > 0.0 && d > 1)
        convolveAxis(matching, {1, d, w * h}, halfKernel(sigmaVoxels.z()), border);
}

template <class T>
void gaussianFilter(std::vector<T>& values, const Eigen::Vector3i& dims, const Eigen::Vector3d& sigmaVoxels,
                    GaussianBorder border)
{
    gaussianFilterEach(std::vector<std::vector<T>*>{&values}, dims, sigmaVoxels, border);
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here; another value type needs its own pair of lines.
template void gaussianFilter<float>(std::vector<float>&, const Eigen::Vector3i&, const Eigen::Vector3d&,
                                    GaussianBorder);
template void gaussianFilter<double>(std::vector<double>&, const Eigen::Vector3i&, const Eigen::Vector3d&,
                                     GaussianBorder);
template void gaussianFilterEach<float>(const std::vector<std::vector<float>*>&, const Eigen::Vector3i&,
                                        const Eigen::Vector3d&, GaussianBorder);
template void gaussianFilterEach<double>(const std::vector<std::vector<double>*>&, const Eigen::Vector3i&,
                                         const Eigen::Vector3d&, GaussianBorder);
}    // namespace Revududu
