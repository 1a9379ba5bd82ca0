#include "platform/algorithms/EuclideanDistanceTransform.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace Revududu
{
namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
// Columns gathered together in the y and z passes: neighbouring x share cache lines.
constexpr std::ptrdiff_t blockWidth = 16;

/// The scratch of one thread for lines of up to n voxels.
struct LineScratch
{
    explicit LineScratch(std::ptrdiff_t n)
        : in(std::size_t(n))
        , out(std::size_t(n))
        , parabolas(std::size_t(n))
        , bounds(std::size_t(n) + 1)
    {
    }
    std::vector<double> in;
    std::vector<double> out;
    std::vector<std::ptrdiff_t> parabolas;
    std::vector<double> bounds;
};

/// out[q] = min_p (s·(q − p))² + in[p] over one line of n samples: the lower envelope of the
/// parabolas rooted at the finite samples, then read off left to right.
void lowerEnvelope(std::ptrdiff_t n, double s, LineScratch& line)
{
    const double* f = line.in.data();
    std::ptrdiff_t* v = line.parabolas.data();
    double* z = line.bounds.data();
    std::ptrdiff_t k = -1;
    for (std::ptrdiff_t q = 0; q < n; ++q)
    {
        if (f[q] == infinity)
            continue;
        const double xq = s * double(q);
        double boundary = -infinity;
        while (k >= 0)
        {
            const double xv = s * double(v[k]);
            // Where the parabola of q starts to lie below that of v[k].
            boundary = ((f[q] + xq * xq) - (f[v[k]] + xv * xv)) / (2.0 * (xq - xv));
            if (boundary > z[k])
                break;
            --k;
            boundary = -infinity;
        }
        ++k;
        v[k] = q;
        z[k] = boundary;
    }
    double* d = line.out.data();
    if (k < 0)
    {
        std::fill(d, d + n, infinity);
        return;
    }
    z[k + 1] = infinity;
    std::ptrdiff_t j = 0;
    for (std::ptrdiff_t q = 0; q < n; ++q)
    {
        const double xq = s * double(q);
        while (z[j + 1] < xq)
            ++j;
        const double offset = xq - s * double(v[j]);
        d[q] = offset * offset + f[v[j]];
    }
}

/// First pass, along x: the squared distance to the nearest feature of the same row, found by
/// one sweep in each direction.
void rowPass(const std::vector<unsigned char>& isFeature, std::ptrdiff_t width, std::ptrdiff_t rows, double s,
             std::vector<double>& squared)
{
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t row = 0; row < rows; ++row)
    {
        const unsigned char* feature = isFeature.data() + row * width;
        double* out = squared.data() + row * width;
        std::ptrdiff_t last = -1;
        for (std::ptrdiff_t x = 0; x < width; ++x)
        {
            if (feature[x])
                last = x;
            out[x] = last < 0 ? infinity : s * double(x - last);
        }
        last = -1;
        for (std::ptrdiff_t x = width - 1; x >= 0; --x)
        {
            if (feature[x])
                last = x;
            if (last >= 0)
                out[x] = std::min(out[x], s * double(last - x));
            out[x] *= out[x];
        }
    }
}

/// A later pass: every line of n voxels `stride` apart, for all x and for `outerCount` values of
/// the remaining axis (`outerStride` apart), replaced by its lower envelope.
void envelopePass(std::vector<double>& squared, std::ptrdiff_t width, std::ptrdiff_t n, std::ptrdiff_t stride,
                  std::ptrdiff_t outerCount, std::ptrdiff_t outerStride, double s)
{
    const std::ptrdiff_t blocksPerOuter = (width + blockWidth - 1) / blockWidth;
#pragma omp parallel
    {
        std::vector<LineScratch> lines;
        lines.reserve(std::size_t(blockWidth));
        for (std::ptrdiff_t b = 0; b < blockWidth; ++b)
            lines.emplace_back(n);
#pragma omp for schedule(static)
        for (std::ptrdiff_t block = 0; block < outerCount * blocksPerOuter; ++block)
        {
            const std::ptrdiff_t outer = block / blocksPerOuter;
            const std::ptrdiff_t x0 = (block % blocksPerOuter) * blockWidth;
            const std::ptrdiff_t columns = std::min(blockWidth, width - x0);
            double* base = squared.data() + outer * outerStride + x0;
            for (std::ptrdiff_t i = 0; i < n; ++i)
                for (std::ptrdiff_t c = 0; c < columns; ++c)
                    lines[std::size_t(c)].in[std::size_t(i)] = base[i * stride + c];
            for (std::ptrdiff_t c = 0; c < columns; ++c)
                lowerEnvelope(n, s, lines[std::size_t(c)]);
            for (std::ptrdiff_t i = 0; i < n; ++i)
                for (std::ptrdiff_t c = 0; c < columns; ++c)
                    base[i * stride + c] = lines[std::size_t(c)].out[std::size_t(i)];
        }
    }
}
}    // namespace

std::vector<double> squaredEuclideanDistanceTransform(const std::vector<unsigned char>& isFeature,
                                                      const Eigen::Vector3i& dimensions,
                                                      const Eigen::Vector3d& spacing)
{
    const std::ptrdiff_t w = dimensions.x(), h = dimensions.y(), d = dimensions.z();
    if (w <= 0 || h <= 0 || d <= 0 || isFeature.size() != std::size_t(w * h * d))
        return {};
    std::vector<double> squared(std::size_t(w * h * d));
    rowPass(isFeature, w, h * d, spacing.x(), squared);
    if (h > 1)
        envelopePass(squared, w, h, w, d, w * h, spacing.y());
    if (d > 1)
        envelopePass(squared, w, d, w * h, h, w, spacing.z());
    return squared;
}
}    // namespace Revududu
