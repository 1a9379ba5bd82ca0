#include "platform/algorithms/LargestComponents.h"

#include "platform/algorithms/WorthThreads.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace Revududu
{
namespace
{
using Index = std::uint32_t;

/// A run of foreground voxels within one row: columns begin … end − 1.
struct Run
{
    std::int32_t begin;
    std::int32_t end;
};

/// The runs of every row (rows numbered y + z·height), row r owning runs[rowStart[r] …
/// rowStart[r + 1]). Runs are numbered in voxel order, so the lowest-numbered run of a
/// component holds its first voxel.
struct Runs
{
    std::vector<Run> runs;
    std::vector<Index> rowStart;
};

/// Calls f(begin, end) for every run of foreground voxels of a row, from left to right.
template <class F>
void forEachRun(const unsigned char* row, std::int32_t width, F&& f)
{
    std::int32_t x = 0;
    while (x < width)
    {
        const auto* found = static_cast<const unsigned char*>(std::memchr(row + x, 0, std::size_t(width - x)));
        // memchr finds the next background voxel; foreground voxels are any non-zero flag.
        const std::int32_t background = found ? std::int32_t(found - row) : width;
        if (background > x)
        {
            f(x, background);
            x = background;
        }
        while (x < width && !row[x])
            ++x;
    }
}

/// The runs of the grid's rows, counted and then written row-parallel; none when they would
/// need more numbers than Index has.
std::optional<Runs> findRuns(const std::vector<unsigned char>& foreground, std::int64_t width, std::int64_t rows,
                             bool threaded)
{
    Runs result;
    result.rowStart.assign(std::size_t(rows) + 1, 0);
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t r = 0; r < rows; ++r)
    {
        Index count = 0;
        forEachRun(foreground.data() + r * width, std::int32_t(width), [&](std::int32_t, std::int32_t) { ++count; });
        result.rowStart[std::size_t(r) + 1] = count;
    }
    std::uint64_t total = 0;
    for (std::int64_t r = 0; r <= rows; ++r)
    {
        total += result.rowStart[std::size_t(r)];
        if (total >= std::numeric_limits<Index>::max())
            return std::nullopt;
        result.rowStart[std::size_t(r)] = Index(total);
    }
    result.runs.resize(std::size_t(total));
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t r = 0; r < rows; ++r)
    {
        Run* out = result.runs.data() + result.rowStart[std::size_t(r)];
        forEachRun(foreground.data() + r * width, std::int32_t(width),
                   [&](std::int32_t begin, std::int32_t end) { *out++ = Run{begin, end}; });
    }
    return result;
}

class UnionFind
{
public:
    explicit UnionFind(std::vector<Index>& parent)
        : m_parent(parent)
    {
    }

    Index find(Index i)
    {
        while (m_parent[i] != i)
        {
            // Path halving: every other node on the way points to its grandparent.
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }

    /// The lower root becomes the root of both, so a root is its component's first run and
    /// every run's parent is numbered no higher than the run.
    void join(Index a, Index b)
    {
        a = find(a);
        b = find(b);
        if (a < b)
            m_parent[b] = a;
        else if (b < a)
            m_parent[a] = b;
    }

private:
    std::vector<Index>& m_parent;
};

struct Grid
{
    std::int64_t height, slices;
    /// Rows (dy, dz) met before a row in row order whose runs may touch its runs, and the
    /// columns by which two runs may miss each other and still touch (1 when corners and
    /// edges connect).
    std::vector<std::pair<int, int>> earlierRows;
    std::int32_t reach;
};

Grid gridOf(const Eigen::Vector3i& dims, bool fullConnectivity)
{
    Grid grid{dims.y(), dims.z(), {{-1, 0}, {0, -1}}, 0};
    if (fullConnectivity)
    {
        grid.earlierRows = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        grid.reach = 1;
    }
    return grid;
}

/// Joins every run of the rows of slices [zBegin, zEnd) with the touching runs of earlier rows
/// in slices from zLow on.
void joinSlices(const Grid& grid, const Runs& runs, UnionFind& sets, std::int64_t zBegin, std::int64_t zEnd,
                std::int64_t zLow)
{
    for (std::int64_t z = zBegin; z < zEnd; ++z)
        for (std::int64_t y = 0; y < grid.height; ++y)
        {
            const std::size_t row = std::size_t(z * grid.height + y);
            const Index first = runs.rowStart[row], last = runs.rowStart[row + 1];
            if (first == last)
                continue;
            for (const auto& [dy, dz] : grid.earlierRows)
            {
                if (y + dy < 0 || y + dy >= grid.height || z + dz < zLow)
                    continue;
                const std::size_t other = std::size_t((z + dz) * grid.height + y + dy);
                Index i = first, j = runs.rowStart[other];
                const Index jLast = runs.rowStart[other + 1];
                // Both rows' runs are ordered and apart: whichever ends first touches nothing
                // beyond the other's current run.
                while (i < last && j < jLast)
                {
                    const Run& a = runs.runs[i];
                    const Run& b = runs.runs[j];
                    if (a.begin < b.end + grid.reach && b.begin < a.end + grid.reach)
                        sets.join(i, j);
                    if (a.end < b.end)
                        ++i;
                    else
                        ++j;
                }
            }
        }
}
}    // namespace

bool largestComponents(const std::vector<unsigned char>& foreground, const Eigen::Vector3i& dimensions, int count,
                       bool fullConnectivity, unsigned char* kept, int channels)
{
    const Eigen::Matrix<std::int64_t, 3, 1> dims = dimensions.cast<std::int64_t>();
    if ((dims.array() <= 0).any() || count < 1 || channels < 1)
        return false;
    const std::int64_t voxels = dims.prod();
    if (voxels >= (std::int64_t(1) << 31) || foreground.size() != std::size_t(voxels))
        return false;
    const bool threaded = worthThreads(std::size_t(voxels));
    const std::int64_t rows = dims.y() * dims.z();
    const std::optional<Runs> found = findRuns(foreground, dims.x(), rows, threaded);
    if (!found || found->runs.empty())
        return false;
    const Runs& runs = *found;
    const Grid grid = gridOf(dimensions, fullConnectivity);

    std::vector<Index> parent(runs.runs.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = Index(i);
    // Slabs of whole slices: the union-find of one slab only ever touches its own runs.
    const std::int64_t slabs = threaded ? std::min<std::int64_t>(grid.slices, omp_get_max_threads()) : 1;
    auto slabBegin = [&](std::int64_t s) { return s * grid.slices / slabs; };
#pragma omp parallel for schedule(static, 1) if (threaded)
    for (std::int64_t s = 0; s < slabs; ++s)
    {
        UnionFind slabSets(parent);
        joinSlices(grid, runs, slabSets, slabBegin(s), slabBegin(s + 1), slabBegin(s));
    }
    UnionFind sets(parent);
    for (std::int64_t s = 1; s < slabs; ++s)
        joinSlices(grid, runs, sets, slabBegin(s), slabBegin(s) + 1, slabBegin(s) - 1);

    // Components numbered in the order of their first runs, which are their roots; a run's
    // parent comes before it, so the parent's component is known by the time the run is reached.
    std::vector<Index> component(runs.runs.size());
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < runs.runs.size(); ++i)
    {
        const Index p = parent[i];
        if (p == Index(i))
        {
            component[i] = Index(sizes.size());
            sizes.push_back(0);
        }
        else
            component[i] = component[p];
        sizes[component[i]] += std::uint64_t(runs.runs[i].end - runs.runs[i].begin);
    }
    std::vector<Index> order(sizes.size());
    for (std::size_t c = 0; c < order.size(); ++c)
        order[c] = Index(c);
    const std::size_t keptCount = std::min(order.size(), std::size_t(count));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(keptCount), order.end(),
                      [&](Index a, Index b) { return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b; });
    std::vector<unsigned char> keep(sizes.size(), 0);
    for (std::size_t k = 0; k < keptCount; ++k)
        keep[order[k]] = 1;

    const std::int64_t rowElements = dims.x() * channels;
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t r = 0; r < rows; ++r)
    {
        unsigned char* row = kept + r * rowElements;
        for (Index i = runs.rowStart[std::size_t(r)]; i < runs.rowStart[std::size_t(r) + 1]; ++i)
            if (keep[component[i]])
                std::fill(row + runs.runs[i].begin * channels, row + runs.runs[i].end * channels, (unsigned char)1);
    }
    return true;
}
}    // namespace Revududu
