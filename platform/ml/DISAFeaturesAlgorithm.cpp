/*
 * Turns each image of a set into a four-channel float image of local features. compute() passes
 * the images one by one to describe(), which checks the image, reads channel 0 into a double
 * volume, removes its mean and derives the four channels from it. The filters share a Grid for
 * size, spacing and strides, and most of them walk the voxels through forEachVoxel(). Each channel
 * is standardised on its own before it is interleaved into the result. One failing image ends the
 * run without output, so takeOutput() has a set to hand over only after a successful compute().
 */
#include "platform/ml/DISAFeaturesAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/GaussianFilter.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* category = "DISAFeaturesAlgorithm";
constexpr double smoothingSigma = 1.0;    // mm
constexpr double laplacianSigma = 2.0;    // mm
constexpr int windowRadius = 2;           // voxels: a 5×5×5 window

using Volume = std::vector<double>;

// Geometry shared by the filters. stride[a] is the index distance between neighbours along axis a:
// for 4×3×2 voxels the strides are 1, 4 and 12.
struct Grid
{
    Eigen::Vector3i dims;
    Eigen::Vector3d spacing;
    std::ptrdiff_t stride[3];

    explicit Grid(const ImageDescriptor& d)
        : dims(d.dimensions())
        , spacing(d.spacing)
        , stride{1, d.width, std::ptrdiff_t(d.width) * d.height}
    {
    }
    // The cast comes before the product because an int would overflow on large grids: 2048³ is
    // 2³³.
    std::size_t voxels() const { return std::size_t(dims.cast<std::ptrdiff_t>().prod()); }
};

// Takes the volume by value because the filter works in place. Dividing the mm sigma by the
// spacing gives one sigma in voxels per axis: 1 mm at 0.5 mm spacing is 2 voxels.
Volume smoothed(Volume values, const Grid& grid, double sigma)
{
    gaussianFilter(values, grid.dims, sigma * grid.spacing.cwiseInverse());
    return values;
}

/// Calls f(voxel index, x, y, z) for every voxel, slices shared among the threads.
template <class F>
void forEachVoxel(const Grid& grid, F&& f)
{
#pragma omp parallel for schedule(static) if (worthThreads(grid.voxels()))
    for (int z = 0; z < grid.dims.z(); ++z)
        for (int y = 0; y < grid.dims.y(); ++y)
        {
            // The index is computed afresh for each row, so threads share no running counter. In
            // turn f may write only to its own voxel i.
            std::size_t i = (std::size_t(z) * std::size_t(grid.dims.y()) + std::size_t(y)) * std::size_t(grid.dims.x());
            for (int x = 0; x < grid.dims.x(); ++x, ++i)
                f(i, Eigen::Vector3i(x, y, z));
        }
}

Volume gradientMagnitude(const Volume& v, const Grid& grid)
{
    Volume out(v.size());
    forEachVoxel(grid, [&](std::size_t i, const Eigen::Vector3i& at) {
        double squared = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            const int n = grid.dims[a];
            // With one voxel both offsets below would be 0, and so would the divisor.
            if (n < 2)
                continue;
            const std::ptrdiff_t s = grid.stride[a];
            // At a border the missing neighbour is replaced by the voxel itself, and the divisor
            // shrinks with it: inside, (hi - lo) / s is 2 steps, at the first or last voxel 1.
            const std::ptrdiff_t lo = at[a] > 0 ? -s : 0, hi = at[a] < n - 1 ? s : 0;
            const double derivative = (v[std::size_t(std::ptrdiff_t(i) + hi)] - v[std::size_t(std::ptrdiff_t(i) + lo)]) /
                                      (double((hi - lo) / s) * grid.spacing[a]);
            squared += derivative * derivative;
        }
        out[i] = std::sqrt(squared);
    });
    return out;
}

Volume laplacian(const Volume& v, const Grid& grid)
{
    Volume out(v.size());
    forEachVoxel(grid, [&](std::size_t i, const Eigen::Vector3i& at) {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            const std::ptrdiff_t s = grid.stride[a];
            // Reusing v[i] for a missing neighbour makes that side's difference 0, so an axis of
            // one voxel adds 0 without a special case.
            const double lo = at[a] > 0 ? v[std::size_t(std::ptrdiff_t(i) - s)] : v[i];
            const double hi = at[a] < grid.dims[a] - 1 ? v[std::size_t(std::ptrdiff_t(i) + s)] : v[i];
            sum += (lo - 2.0 * v[i] + hi) / (grid.spacing[a] * grid.spacing[a]);
        }
        out[i] = sum;
    });
    return out;
}

/// Mean over the window around each voxel, within the grid: a product of intervals, so the
/// mean along one axis after another is the window's mean.
Volume windowMean(Volume v, const Grid& grid)
{
    for (int a = 0; a < 3; ++a)
    {
        // Each pass reads neighbours that it also overwrites, so it needs a copy of the previous
        // pass's result.
        const Volume in = v;
        const std::ptrdiff_t s = grid.stride[a];
        const int n = grid.dims[a];
        forEachVoxel(grid, [&](std::size_t i, const Eigen::Vector3i& at) {
            // The divisor follows the clipped window: with n = 5, voxel 0 averages indices 0 to 2
            // and divides by 3, while voxel 2 averages all 5.
            const int first = std::max(0, at[a] - windowRadius), last = std::min(n - 1, at[a] + windowRadius);
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += in[std::size_t(std::ptrdiff_t(i) + (k - at[a]) * s)];
            v[i] = sum / double(last - first + 1);
        });
    }
    return v;
}

Volume localDeviation(const Volume& v, const Grid& grid)
{
    Volume squares(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        squares[i] = v[i] * v[i];
    const Volume mean = windowMean(v, grid);
    Volume out = windowMean(std::move(squares), grid);
    // Variance as the mean of the squares minus the squared mean. In a flat window rounding can
    // push it slightly below 0, and without the clamp the root would be NaN.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::sqrt(std::max(0.0, out[i] - mean[i] * mean[i]));
    return out;
}

/// Zero mean and unit variance; 0 everywhere for a channel whose spread is only rounding.
void standardise(Volume& v)
{
    double sum = 0.0, squares = 0.0;
    for (double x : v)
    {
        sum += x;
        squares += x * x;
    }
    const double n = double(v.size());
    const double mean = sum / n;
    double spread = 0.0;
    for (double x : v)
        spread += (x - mean) * (x - mean);
    const double deviation = std::sqrt(spread / n);
    const double magnitude = std::sqrt(squares / n);
    // The threshold is relative to the channel's own root mean square, so it does not depend on
    // the unit. Negating the comparison also catches an all-zero channel (0 > 0 is false) and a
    // NaN deviation, so neither reaches the division.
    const bool constant = !(deviation > 1e-12 * magnitude);
    for (double& x : v)
        x = constant ? 0.0 : (x - mean) / deviation;
}

/// The descriptor image of one input image, or null after logging why not.
std::shared_ptr<SharedImage> describe(const SharedImage& image, int index)
{
    const std::string which = "Image " + std::to_string(index);
    const MemImage* mem = image.mem();
    if (!mem || mem->descriptor().numberOfElements() == 0)
    {
        Log::log(Log::Error, category, which + " has no voxels in memory");
        return nullptr;
    }
    const ImageDescriptor& d = mem->descriptor();
    // Written as a negated "all greater than 0" so that a NaN spacing is rejected too. The filters
    // divide by the spacing.
    if (!(d.spacing.array() > 0.0).all() || !d.spacing.allFinite())
    {
        Log::log(Log::Error, category, which + " has a spacing that is not positive and finite");
        return nullptr;
    }
    std::optional<Volume> values = channelValues(*mem, 0);
    if (!values)
    {
        Log::log(Log::Error, category, which + " has an unsupported pixel type");
        return nullptr;
    }
    double sum = 0.0;
    // Undoes scale and shift in place: a stored 30 with scale 2 and shift 5 becomes 10. The sum
    // serves twice, for the mean and as the finiteness test below, since one NaN or infinity makes
    // it non-finite.
    for (double& v : *values)
        sum += v = v / d.scale - d.shift;
    if (!std::isfinite(sum))
    {
        Log::log(Log::Error, category, which + " holds a value that is not finite");
        return nullptr;
    }
    // Working about the mean keeps an offset of the intensities out of the rounding.
    const double mean = sum / double(values->size());
    for (double& v : *values)
        v -= mean;

    const Grid grid(d);
    Volume fine = smoothed(*values, grid, smoothingSigma);
    // The Laplacian smooths the unfiltered values with its own sigma instead of smoothing `fine`
    // again, and the deviation uses them unsmoothed. The order here fixes the channel numbers.
    std::array<Volume, DISAFeaturesAlgorithm::channelCount> channels{
        fine, gradientMagnitude(fine, grid), laplacian(smoothed(*values, grid, laplacianSigma), grid),
        localDeviation(*values, grid)};
    ImageDescriptor layout(PixelType::Float, grid.dims, DISAFeaturesAlgorithm::channelCount);
    layout.setSpacing(d.spacing, d.isMetric);
    auto out = std::make_shared<TypedImage<float>>(layout);
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        standardise(channels[c]);
        // Channels are interleaved per voxel: channel 2 of voxel 10 lands at 10 * 4 + 2 = 42.
        for (std::size_t i = 0; i < grid.voxels(); ++i)
            out->pointer()[i * channels.size() + c] = float(channels[c][i]);
    }
    return std::make_shared<SharedImage>(std::move(out), image.matrix());
}
}    // namespace

DISAFeaturesAlgorithm::DISAFeaturesAlgorithm(SharedImageSet& images)
    : m_images(images)
{
}

DISAFeaturesAlgorithm::~DISAFeaturesAlgorithm() = default;

void DISAFeaturesAlgorithm::compute()
{
    // The old result is dropped and the status set to Error first, so each early return below
    // leaves a consistent failure.
    m_output.reset();
    setStatus(Error);
    if (m_images.size() == 0)
    {
        Log::log(Log::Error, category, "The image set holds no image");
        return;
    }
    std::unique_ptr<SharedImageSet> output = m_images.clone(SharedImageSet::CloneWithoutImages);
    for (int i = 0; i < m_images.size(); ++i)
    {
        std::shared_ptr<SharedImage> descriptor = describe(*m_images.get(i), i);
        if (!descriptor)
            return;
        output->add(std::move(descriptor));
    }
    // Published only once every image is described, so a partly filled set never becomes the
    // output.
    m_output = std::move(output);
    setStatus(Success);
}

OwningDataList DISAFeaturesAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
