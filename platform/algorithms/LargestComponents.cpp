#include "platform/algorithms/LargestComponents.h"

#include "platform/algorithms/WorthThreads.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace Revududu
{
namespace
{
using Index = std::uint32_t;
constexpr Index background = std::numeric_limits<Index>::max();
/// Marks a root slot that holds its component's number instead of itself.
constexpr Index numbered = Index(1) << 31;

/// Offsets (dx, dy, dz) of the neighbours met before a voxel in voxel order: with them every
/// pair of neighbours is joined exactly once.
std::vector<Eigen::Vector3i> earlierNeighbours(bool fullConnectivity)
{
    std::vector<Eigen::Vector3i> offsets;
    for (int dz = -1; dz <= 0; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const bool earlier = dz < 0 || (dz == 0 && (dy < 0 || (dy == 0 && dx < 0)));
                const int steps = std::abs(dx) + std::abs(dy) + std::abs(dz);
                if (earlier && (fullConnectivity || steps == 1))
                    offsets.emplace_back(dx, dy, dz);
            }
    return offsets;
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

    /// The lower root becomes the root of both, so a root is its component's first voxel.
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
    std::int64_t width, height, slices;

    Index index(std::int64_t x, std::int64_t y, std::int64_t z) const { return Index((z * height + y) * width + x); }
};

/// Joins every foreground voxel of slices [zBegin, zEnd) with its earlier foreground neighbours
/// in slices from zLow on.
void joinSlices(const Grid& grid, std::vector<Index>& parent, const std::vector<Eigen::Vector3i>& offsets,
                std::int64_t zBegin, std::int64_t zEnd, std::int64_t zLow)
{
    UnionFind sets(parent);
    std::vector<Eigen::Vector3i> rowOffsets;
    std::vector<std::int64_t> deltas;
    for (std::int64_t z = zBegin; z < zEnd; ++z)
        for (std::int64_t y = 0; y < grid.height; ++y)
        {
            // The neighbours that exist for this row, apart from the left one.
            rowOffsets.clear();
            deltas.clear();
            for (const Eigen::Vector3i& o : offsets)
                if (!(o.z() == 0 && o.y() == 0) && y + o.y() >= 0 && y + o.y() < grid.height && z + o.z() >= zLow)
                {
                    rowOffsets.push_back(o);
                    deltas.push_back((o.z() * grid.height + o.y()) * grid.width + o.x());
                }
            const Index row = grid.index(0, y, z);
            for (std::int64_t x = 0; x < grid.width; ++x)
            {
                const Index i = row + Index(x);
                if (parent[i] == background)
                    continue;
                // A new voxel is still its own root: hanging it below its left neighbour joins
                // them without a search.
                if (x > 0 && parent[i - 1] != background)
                    parent[i] = parent[i - 1];
                for (std::size_t k = 0; k < deltas.size(); ++k)
                {
                    const std::int64_t nx = x + rowOffsets[k].x();
                    if (nx < 0 || nx >= grid.width)
                        continue;
                    const Index n = Index(std::int64_t(i) + deltas[k]);
                    if (parent[n] != background)
                        sets.join(i, n);
                }
            }
        }
}
}    // namespace

std::optional<std::vector<unsigned char>> largestComponents(const std::vector<unsigned char>& foreground,
                                                            const Eigen::Vector3i& dimensions, int count,
                                                            bool fullConnectivity)
{
    const Eigen::Matrix<std::int64_t, 3, 1> dims = dimensions.cast<std::int64_t>();
    if ((dims.array() <= 0).any() || count < 1)
        return std::nullopt;
    const std::int64_t voxels = dims.prod();
    if (voxels >= std::int64_t(numbered) || foreground.size() != std::size_t(voxels))
        return std::nullopt;
    const Grid grid{dims.x(), dims.y(), dims.z()};
    const std::vector<Eigen::Vector3i> offsets = earlierNeighbours(fullConnectivity);

    const bool threaded = worthThreads(std::size_t(voxels));
    std::vector<Index> parent(static_cast<std::size_t>(voxels));
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t i = 0; i < voxels; ++i)
        parent[std::size_t(i)] = foreground[std::size_t(i)] ? Index(i) : background;

    // Slabs of whole slices: the union-find of one slab only ever touches its own voxels.
    const std::int64_t slabs = threaded ? std::min<std::int64_t>(grid.slices, omp_get_max_threads()) : 1;
    auto slabBegin = [&](std::int64_t s) { return s * grid.slices / slabs; };
#pragma omp parallel for schedule(static, 1) if (threaded)
    for (std::int64_t s = 0; s < slabs; ++s)
        joinSlices(grid, parent, offsets, slabBegin(s), slabBegin(s + 1), slabBegin(s));
    for (std::int64_t s = 1; s < slabs; ++s)
        joinSlices(grid, parent, offsets, slabBegin(s), slabBegin(s) + 1, slabBegin(s) - 1);

    // Every voxel to its root. Walks may cross voxels that other threads are resolving; any
    // value they read is an ancestor on the same path, so relaxed atomic accesses suffice.
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t i = 0; i < voxels; ++i)
    {
        std::atomic_ref<Index> self(parent[std::size_t(i)]);
        Index r = self.load(std::memory_order_relaxed);
        if (r == background)
            continue;
        for (Index next; (next = std::atomic_ref<Index>(parent[r]).load(std::memory_order_relaxed)) != r;)
            r = next;
        self.store(r, std::memory_order_relaxed);
    }

    // Number the components in the order of their first voxels, which are their roots: the
    // root's slot takes the number (marked by the top bit), so every later voxel finds its
    // component's number through its root.
    std::vector<Index> sizes;
    for (std::int64_t i = 0; i < voxels; ++i)
    {
        const Index r = parent[std::size_t(i)];
        if (r == background)
            continue;
        if (r == Index(i))
        {
            parent[std::size_t(i)] = numbered | Index(sizes.size());
            sizes.push_back(1);
        }
        else
            ++sizes[parent[r] & ~numbered];
    }
    if (sizes.empty())
        return std::nullopt;
    std::vector<Index> order(sizes.size());
    for (std::size_t c = 0; c < order.size(); ++c)
        order[c] = Index(c);
    const std::size_t kept = std::min(order.size(), std::size_t(count));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(),
                      [&](Index a, Index b) { return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b; });
    std::vector<unsigned char> keep(sizes.size(), 0);
    for (std::size_t k = 0; k < kept; ++k)
        keep[order[k]] = 1;

    std::vector<unsigned char> mask(static_cast<std::size_t>(voxels));
#pragma omp parallel for schedule(static) if (threaded)
    for (std::int64_t i = 0; i < voxels; ++i)
    {
        const Index r = parent[std::size_t(i)];
        mask[std::size_t(i)] = r != background && keep[((r & numbered) ? r : parent[r]) & ~numbered];
    }
    return mask;
}
}    // namespace Revududu
