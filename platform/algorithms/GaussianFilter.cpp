#include "platform/algorithms/GaussianFilter.h"

#include "platform/algorithms/WorthThreads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Revududu
{
namespace
{
/// Normalised weights of offsets −r … r.
std::vector<double> gaussianKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int t = -radius; t <= radius; ++t)
        sum += weights[std::size_t(t + radius)] = std::exp(-0.5 * double(t) * double(t) / (sigma * sigma));
    for (double& w : weights)
        w /= sum;
    return weights;
}

/// Along x, the contiguous axis: each line is copied with its border repeated, then convolved.
/// The lines of all volumes are shared among the threads in one go.
template <class T>
void filterX(const std::vector<std::vector<T>*>& volumes, const Eigen::Vector3i& dims, const std::vector<double>& kernel)
{
    const std::ptrdiff_t width = dims.x();
    const std::ptrdiff_t lines = std::ptrdiff_t(dims.y()) * dims.z();
    const std::ptrdiff_t radius = std::ptrdiff_t(kernel.size() / 2);
    const std::ptrdiff_t count = lines * std::ptrdiff_t(volumes.size());
#pragma omp parallel if (worthThreads(std::size_t(width * count)))
    {
        std::vector<T> padded(static_cast<std::size_t>(width + 2 * radius));
#pragma omp for schedule(static)
        for (std::ptrdiff_t job = 0; job < count; ++job)
        {
            T* row = volumes[std::size_t(job / lines)]->data() + (job % lines) * width;
            std::fill(padded.begin(), padded.begin() + radius, row[0]);
            std::copy(row, row + width, padded.begin() + radius);
            std::fill(padded.begin() + radius + width, padded.end(), row[width - 1]);
            for (std::ptrdiff_t x = 0; x < width; ++x)
            {
                double sum = 0.0;
                for (std::size_t t = 0; t < kernel.size(); ++t)
                    sum += kernel[t] * double(padded[std::size_t(x) + t]);
                row[x] = T(sum);
            }
        }
    }
}

/// Along an axis of stride `stride` rows of `width` elements: whole rows are weighted and
/// summed, which keeps the inner loop contiguous. `outer` counts the independent blocks of a
/// volume (stride `outerStride`), `length` the rows along the filtered axis.
template <class T>
void filterRows(const std::vector<std::vector<T>*>& volumes, std::ptrdiff_t width, std::ptrdiff_t length,
                std::ptrdiff_t stride, std::ptrdiff_t outer, std::ptrdiff_t outerStride, const std::vector<double>& kernel)
{
    const std::ptrdiff_t radius = std::ptrdiff_t(kernel.size() / 2);
    const std::ptrdiff_t count = outer * std::ptrdiff_t(volumes.size());
#pragma omp parallel if (worthThreads(std::size_t(width * length * count)))
    {
        std::vector<T> block(static_cast<std::size_t>(width * length));
        std::vector<double> sum(static_cast<std::size_t>(width));
#pragma omp for schedule(static)
        for (std::ptrdiff_t job = 0; job < count; ++job)
        {
            T* base = volumes[std::size_t(job / outer)]->data() + (job % outer) * outerStride;
            for (std::ptrdiff_t i = 0; i < length; ++i)
                std::copy(base + i * stride, base + i * stride + width, block.begin() + i * width);
            for (std::ptrdiff_t i = 0; i < length; ++i)
            {
                std::fill(sum.begin(), sum.end(), 0.0);
                for (std::ptrdiff_t t = -radius; t <= radius; ++t)
                {
                    const std::ptrdiff_t source = std::clamp<std::ptrdiff_t>(i + t, 0, length - 1);
                    const double w = kernel[std::size_t(t + radius)];
                    const T* row = block.data() + source * width;
                    for (std::ptrdiff_t x = 0; x < width; ++x)
                        sum[std::size_t(x)] += w * double(row[x]);
                }
                T* out = base + i * stride;
                for (std::ptrdiff_t x = 0; x < width; ++x)
                    out[x] = T(sum[std::size_t(x)]);
            }
        }
    }
}
}    // namespace

template <class T>
void gaussianFilterEach(const std::vector<std::vector<T>*>& volumes, const Eigen::Vector3i& dims,
                        const Eigen::Vector3d& sigmaVoxels)
{
    if ((dims.array() <= 0).any())
        return;
    std::vector<std::vector<T>*> matching;
    for (std::vector<T>* values : volumes)
        if (values && values->size() == std::size_t(dims.cast<std::ptrdiff_t>().prod()))
            matching.push_back(values);
    if (matching.empty())
        return;
    const std::ptrdiff_t w = dims.x(), h = dims.y(), d = dims.z();
    if (sigmaVoxels.x() > 0.0 && w > 1)
        filterX(matching, dims, gaussianKernel(sigmaVoxels.x()));
    // y: blocks are the slices, rows of a slice lie w apart.
    if (sigmaVoxels.y() > 0.0 && h > 1)
        filterRows(matching, w, h, w, d, w * h, gaussianKernel(sigmaVoxels.y()));
    // z: blocks are the rows of one y, the same row of consecutive slices lies w·h apart.
    if (sigmaVoxels.z() > 0.0 && d > 1)
        filterRows(matching, w, d, w * h, h, w, gaussianKernel(sigmaVoxels.z()));
}

template <class T>
void gaussianFilter(std::vector<T>& values, const Eigen::Vector3i& dims, const Eigen::Vector3d& sigmaVoxels)
{
    gaussianFilterEach(std::vector<std::vector<T>*>{&values}, dims, sigmaVoxels);
}

template void gaussianFilter<float>(std::vector<float>&, const Eigen::Vector3i&, const Eigen::Vector3d&);
template void gaussianFilter<double>(std::vector<double>&, const Eigen::Vector3i&, const Eigen::Vector3d&);
template void gaussianFilterEach<float>(const std::vector<std::vector<float>*>&, const Eigen::Vector3i&,
                                        const Eigen::Vector3d&);
template void gaussianFilterEach<double>(const std::vector<std::vector<double>*>&, const Eigen::Vector3i&,
                                         const Eigen::Vector3d&);
}    // namespace Revududu
