#include "platform/algorithms/LabelSurfaces.h"

#include "platform/algorithms/MarchingCubesTable.h"
#include "platform/algorithms/WorkSharing.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/data/Mesh.h"

#include <array>
#include <bit>
#include <cstring>

namespace Revududu
{
namespace
{
// Eight voxels of a row are compared at once, as one word whose byte k is voxel k.
static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
using Word = std::uint64_t;
constexpr Word everyByte = 0x0101010101010101ull;
constexpr Word highBits = 0x8080808080808080ull;

Word load(const std::uint8_t* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

/// The high bit of each byte of `w` that is not zero, the others clear.
Word nonzeroBytes(Word w)
{
    return (((w & ~highBits) + ~highBits) | w) & highBits;
}

/// Whether byte k's high bit is set in a word of nonzeroBytes().
std::size_t flag(Word bytes, int k)
{
    return std::size_t((bytes >> (8 * k + 7)) & 1);
}

/// Bit k set where byte k of `w` equals `value`.
unsigned equalBytes(Word w, std::uint8_t value)
{
    const Word zero = ~nonzeroBytes(w ^ (value * everyByte)) & highBits;
    // Gathers the high bits of the eight bytes into the top byte, byte k to bit 56 + k.
    return unsigned(((zero >> 7) * 0x0102040810204080ull) >> 56);
}

/// Calls `visit(i)` for every i < n where a[i] != b[i], in increasing order.
template <class Visit>
void forEachDifference(const std::uint8_t* a, const std::uint8_t* b, int n, Visit&& visit)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (Word d = nonzeroBytes(load(a + i) ^ load(b + i)); d != 0; d &= d - 1)
            visit(i + std::countr_zero(d) / 8);
    for (; i < n; ++i)
        if (a[i] != b[i])
            visit(i);
}

/// The vertices of one crossed grid edge: its index in the mesh of the class at its lower end
/// and in that of the class at its upper end (unused for class 0).
struct EdgeVertices
{
    std::uint32_t lower;
    std::uint32_t upper;
};

/// The grid's crossed edges, numbered row by row (rows of grid points along x, y fastest, then
/// z) and within a row those along x, then y, then z, each in order of x; `first[r][a]` is the
/// number of the first edge along axis a of row r. A class's vertices are numbered in the same
/// order, so both depend on the grid alone.
class CrossedEdges
{
public:
    explicit CrossedEdges(const LabelClassGrid& grid)
        : w(grid.dimensions.x())
        , h(grid.dimensions.y())
        , d(grid.dimensions.z())
        , plane(std::size_t(w) * std::size_t(h))
        , classes(grid.classes.data())
        , stride(std::size_t(grid.classCount) + 1)
        , first(std::size_t(h) * std::size_t(d))
        , classFirst(std::size_t(d) * stride)
    {
    }

    const std::uint8_t* row(int y, int z) const { return classes + std::size_t(z) * plane + std::size_t(y) * std::size_t(w); }
    std::size_t rowIndex(int y, int z) const { return std::size_t(z) * std::size_t(h) + std::size_t(y); }

    /// Calls `visit(axis, x, lower, upper)` for every crossed edge of row (y, z) in order, with
    /// the classes at its ends.
    template <class Visit>
    void forEachCrossing(int y, int z, Visit&& visit) const
    {
        const std::uint8_t* r = row(y, z);
        forEachDifference(r, r + 1, w - 1, [&](int x) { visit(0, x, r[x], r[x + 1]); });
        if (y + 1 < h)
            forEachDifference(r, r + w, w, [&](int x) { visit(1, x, r[x], r[std::size_t(x) + std::size_t(w)]); });
        if (z + 1 < d)
            forEachDifference(r, r + plane, w, [&](int x) { visit(2, x, r[x], r[std::size_t(x) + plane]); });
    }

    const int w, h, d;
    const std::size_t plane;
    const std::uint8_t* const classes;
    /// Entries per plane in classFirst: one per class and one for class 0.
    const std::size_t stride;
    std::vector<std::array<std::size_t, 3>> first;
    /// Per plane of grid points and class, the number of that class's first vertex in it.
    std::vector<std::uint32_t> classFirst;
    std::size_t count = 0;
    std::vector<std::uint32_t> classTotal;
};

/// Runs `body(begin, end)` over ranges of [0, count) (slices, or classes), shared among threads
/// when the grid is large enough to be worth them.
template <class Body>
void forSlices(const CrossedEdges& edges, int count, Body&& body)
{
    const std::size_t slices = std::size_t(count);
    shareWork(slices, worthThreads(edges.plane * std::size_t(edges.d)) ? 1 : slices, body);
}

/// Numbers the crossed edges and every class's vertices.
void countCrossings(CrossedEdges& edges)
{
    std::vector<std::uint32_t> planeCounts(edges.classFirst.size());
    std::vector<std::array<std::uint32_t, 3>> rowCounts(edges.first.size());
    forSlices(edges, edges.d, [&](std::size_t begin, std::size_t end) {
        for (int z = int(begin); z < int(end); ++z)
        {
            std::uint32_t* perClass = planeCounts.data() + std::size_t(z) * edges.stride;
            for (int y = 0; y < edges.h; ++y)
            {
                std::array<std::uint32_t, 3>& n = rowCounts[edges.rowIndex(y, z)];
                edges.forEachCrossing(y, z, [&](int axis, int, std::uint8_t lower, std::uint8_t upper) {
                    ++n[std::size_t(axis)];
                    ++perClass[lower];
                    ++perClass[upper];
                });
            }
        }
    });
    for (std::size_t r = 0; r < rowCounts.size(); ++r)
        for (std::size_t axis = 0; axis < 3; ++axis)
        {
            edges.first[r][axis] = edges.count;
            edges.count += rowCounts[r][axis];
        }
    edges.classTotal.assign(edges.stride, 0);
    for (std::size_t i = 0; i < planeCounts.size(); ++i)
    {
        std::uint32_t& total = edges.classTotal[i % edges.stride];
        edges.classFirst[i] = total;
        total += planeCounts[i];
    }
}

/// Places every class's vertices, half way along their edges, and records them per edge.
std::unique_ptr<EdgeVertices[]> placeVertices(const CrossedEdges& edges, const Eigen::Matrix4d& indexToWorld,
                                              std::vector<std::vector<Eigen::Vector3f>>& vertices)
{
    auto onEdge = std::make_unique_for_overwrite<EdgeVertices[]>(edges.count);
    const Eigen::Matrix3d axes = indexToWorld.topLeftCorner<3, 3>();
    const Eigen::Vector3d origin = indexToWorld.topRightCorner<3, 1>();
    forSlices(edges, edges.d, [&](std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> next(edges.stride);
        for (int z = int(begin); z < int(end); ++z)
        {
            std::copy_n(edges.classFirst.begin() + std::ptrdiff_t(std::size_t(z) * edges.stride), edges.stride, next.begin());
            for (int y = 0; y < edges.h; ++y)
            {
                const Eigen::Vector3d rowStart = origin + axes.col(1) * y + axes.col(2) * z;
                const std::array<std::size_t, 3>& first = edges.first[edges.rowIndex(y, z)];
                std::array<std::size_t, 3> edge = first;
                edges.forEachCrossing(y, z, [&](int axis, int x, std::uint8_t lower, std::uint8_t upper) {
                    const Eigen::Vector3f p =
                        (rowStart + axes.col(0) * x + 0.5 * axes.col(axis)).cast<float>();
                    EdgeVertices& slot = onEdge[edge[std::size_t(axis)]++];
                    if (lower != 0)
                    {
                        slot.lower = next[lower]++;
                        vertices[lower][slot.lower] = p;
                    }
                    if (upper != 0)
                    {
                        slot.upper = next[upper]++;
                        vertices[upper][slot.upper] = p;
                    }
                });
            }
        }
    });
    return onEdge;
}

/// The eight corner classes of cell (x, y, z) in one word, corner k = (k & 1, k >> 1 & 1,
/// k >> 2 & 1) in byte k; `rows` are those of (y, z), (y + 1, z), (y, z + 1) and (y + 1, z + 1).
Word cellCorners(const std::array<const std::uint8_t*, 4>& rows, int x)
{
    Word corners = 0;
    for (int r = 0; r < 4; ++r)
        corners |= (Word(rows[std::size_t(r)][x]) | Word(rows[std::size_t(r)][x + 1]) << 8) << (16 * r);
    return corners;
}

/// Whether the cells x to x + 7 of the rows all have the same class at every corner.
bool uniformCells(const std::array<const std::uint8_t*, 4>& rows, int x)
{
    const Word w = load(rows[0] + x);
    if (load(rows[0] + x + 1) != w)
        return false;
    for (std::size_t r = 1; r < 4; ++r)
        if (load(rows[r] + x) != w || load(rows[r] + x + 1) != w)
            return false;
    return true;
}

/// Marches the cells of one slice, adding each class's triangles to `faces[class]`.
class SliceMarcher
{
public:
    SliceMarcher(const CrossedEdges& edges, const EdgeVertices* onEdge, bool mirrored)
        : m_edges(edges)
        , m_onEdge(onEdge)
        , m_second(mirrored ? 2 : 1)
        , m_third(mirrored ? 1 : 2)
    {
        for (int c = 0; c < 256; ++c)
            m_cases[std::size_t(c)] = &MarchingCubesTable::triangles(c);
    }

    void march(int z, std::vector<std::vector<Mesh::Face>>& faces) const
    {
        for (int y = 0; y + 1 < m_edges.h; ++y)
        {
            const std::array<const std::uint8_t*, 4> rows{m_edges.row(y, z), m_edges.row(y + 1, z), m_edges.row(y, z + 1),
                                                          m_edges.row(y + 1, z + 1)};
            const auto& first = [&](int dy, int dz) { return m_edges.first[m_edges.rowIndex(y + dy, z + dz)]; };
            // The number of the next crossed edge along x in each row, along y in rows (y, z)
            // and (y, z + 1), along z in rows (y, z) and (y + 1, z).
            Counters next{{first(0, 0)[0], first(1, 0)[0], first(0, 1)[0], first(1, 1)[0]},
                          {first(0, 0)[1], first(0, 1)[1]},
                          {first(0, 0)[2], first(1, 0)[2]}};
            const int cells = m_edges.w - 1;
            for (int x = 0; x < cells;)
            {
                const int end = std::min(x + 8, cells);
                if (end == x + 8 && uniformCells(rows, x))
                {
                    x = end;
                    continue;
                }
                for (; x < end; ++x)
                    marchCell(cellCorners(rows, x), next, faces);
            }
        }
    }

private:
    struct Counters
    {
        std::array<std::size_t, 4> x;
        std::array<std::size_t, 2> y;
        std::array<std::size_t, 2> z;
    };

    void marchCell(Word corners, Counters& next, std::vector<std::vector<Mesh::Face>>& faces) const
    {
        if (corners == (corners & 0xff) * everyByte)
            return;
        const Word alongX = nonzeroBytes(corners ^ (corners >> 8));
        const Word alongY = nonzeroBytes(corners ^ (corners >> 16));
        const Word alongZ = nonzeroBytes(corners ^ (corners >> 32));
        // The numbers of the cell's edges, in the table's order (MarchingCubesTable::edgeCorners);
        // those of uncrossed edges are never read.
        const std::array<std::size_t, 12> edge{next.x[0], next.x[1], next.x[2], next.x[3],
                                               next.y[0], next.y[0] + flag(alongY, 0), next.y[1], next.y[1] + flag(alongY, 4),
                                               next.z[0], next.z[0] + flag(alongZ, 0), next.z[1], next.z[1] + flag(alongZ, 2)};
        for (unsigned left = 0xff; left != 0;)
        {
            const auto cls = std::uint8_t(corners >> (8 * std::countr_zero(left)));
            const unsigned inside = equalBytes(corners, cls);
            left &= ~inside;
            if (cls == 0)
                continue;
            auto vertex = [&](std::uint8_t e) {
                const EdgeVertices& v = m_onEdge[edge[e]];
                return (inside >> MarchingCubesTable::edgeCorners[e][0]) & 1 ? v.lower : v.upper;
            };
            std::vector<Mesh::Face>& out = faces[cls];
            for (const auto& triangle : *m_cases[inside])
                out.push_back({vertex(triangle[0]), vertex(triangle[m_second]), vertex(triangle[m_third])});
        }
        next.x[0] += flag(alongX, 0);
        next.x[1] += flag(alongX, 2);
        next.x[2] += flag(alongX, 4);
        next.x[3] += flag(alongX, 6);
        next.y[0] += flag(alongY, 0);
        next.y[1] += flag(alongY, 4);
        next.z[0] += flag(alongZ, 0);
        next.z[1] += flag(alongZ, 2);
    }

    const CrossedEdges& m_edges;
    const EdgeVertices* m_onEdge;
    const std::size_t m_second, m_third;
    std::array<const std::vector<std::array<std::uint8_t, 3>>*, 256> m_cases;
};
}    // namespace

std::vector<std::unique_ptr<Mesh>> classSurfaces(const LabelClassGrid& grid, const Eigen::Matrix4d& indexToWorld)
{
    std::vector<std::unique_ptr<Mesh>> meshes(std::size_t(grid.classCount));
    if ((grid.dimensions.array() < 2).any() || grid.classCount < 1 ||
        grid.classes.size() != std::size_t(grid.dimensions.x()) * std::size_t(grid.dimensions.y()) * std::size_t(grid.dimensions.z()))
        return meshes;
    CrossedEdges edges(grid);
    countCrossings(edges);
    std::vector<std::vector<Eigen::Vector3f>> vertices(edges.stride);
    for (std::size_t c = 1; c < edges.stride; ++c)
        vertices[c].resize(edges.classTotal[c]);
    const std::unique_ptr<EdgeVertices[]> onEdge = placeVertices(edges, indexToWorld, vertices);

    // The table winds triangles counter-clockwise seen from outside in index space; a grid whose
    // index-to-world mapping mirrors turns that inside out in world.
    const SliceMarcher marcher(edges, onEdge.get(), indexToWorld.topLeftCorner<3, 3>().determinant() < 0.0);
    std::vector<std::vector<std::vector<Mesh::Face>>> sliceFaces(std::size_t(edges.d - 1));
    forSlices(edges, edges.d - 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t z = begin; z < end; ++z)
        {
            sliceFaces[z].resize(edges.stride);
            marcher.march(int(z), sliceFaces[z]);
        }
    });

    for (std::size_t c = 1; c < edges.stride; ++c)
        if (edges.classTotal[c] > 0)
            meshes[c - 1] = std::make_unique<Mesh>();
    forSlices(edges, int(edges.stride - 1), [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin + 1; c <= end; ++c)
        {
            if (!meshes[c - 1])
                continue;
            std::size_t total = 0;
            for (const auto& slice : sliceFaces)
                total += slice[c].size();
            std::vector<Mesh::Face> faces;
            faces.reserve(total);
            for (auto& slice : sliceFaces)
            {
                faces.insert(faces.end(), slice[c].begin(), slice[c].end());
                std::vector<Mesh::Face>().swap(slice[c]);
            }
            meshes[c - 1]->setGeometry(std::move(vertices[c]), std::move(faces));
        }
    });
    return meshes;
}
}    // namespace Revududu
