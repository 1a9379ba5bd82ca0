#include "platform/algorithms/LabelSurfaces.h"

#include "platform/algorithms/MarchingCubesTable.h"
#include "platform/algorithms/WorkSharing.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/data/Mesh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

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

/// The most memory a thread keeps for the next map, per kind of scratch.
constexpr std::size_t keptBytes = std::size_t(4) << 20;

/// The map grown by a border of the outside code, one voxel wide. Its crossed edges (between
/// points of two classes) of a plane of points are taken row by row (rows along x, in order of
/// y), within a row those along x, then y, then z, each in order of x. A class's vertices are
/// numbered plane by plane in that order, so the numbering depends on the map alone.
struct GrownGrid
{
    explicit GrownGrid(const LabelCodes& codes)
        : w(codes.dimensions.x() + 2)
        , h(codes.dimensions.y() + 2)
        , d(codes.dimensions.z() + 2)
        , plane(std::size_t(w) * std::size_t(h))
        , stride(std::size_t(codes.classCount) + 1)
        , map(codes)
    {
    }

    const int w, h, d;
    const std::size_t plane;
    /// Entries per plane of tables by class: one per class and one for class 0.
    const std::size_t stride;
    const LabelCodes& map;
};

/// Three consecutive planes of the grown grid's codes, filled as a range of planes is walked.
class PlaneWindow
{
public:
    explicit PlaneWindow(const GrownGrid& grid)
        : m_grid(grid)
        , m_classOf(grid.map.classOfCode)
    {
        // Fresh memory costs more to touch than the map's codes to copy: a thread keeps a window
        // of usual size for the next range and the next map.
        thread_local std::vector<std::uint8_t> kept;
        std::vector<std::uint8_t>& memory = 3 * grid.plane <= keptBytes ? kept : m_own;
        if (memory.size() < 3 * grid.plane)
            memory.resize(3 * grid.plane);
        for (std::size_t k = 0; k < 3; ++k)
            m_planes[k] = memory.data() + k * grid.plane;
    }

    /// Makes planes z to z + count − 1 (those within the grid) readable.
    void hold(int z, int count)
    {
        for (int k = z; k < std::min(z + count, m_grid.d); ++k)
            load(k);
    }

    const std::uint8_t* row(int y, int z) const
    {
        return m_planes[std::size_t(z % 3)] + std::size_t(y) * std::size_t(m_grid.w);
    }

    std::uint8_t classOf(std::uint8_t code) const { return m_classOf[code]; }

    /// Calls `visit(x, lower, upper)` for every crossed edge along `axis` of row (y, z) in order
    /// of x, with the classes at its lower and upper end.
    template <class Visit>
    void forEachCrossing(int axis, int y, int z, Visit&& visit) const
    {
        const std::uint8_t* r = row(y, z);
        auto crossing = [&](const std::uint8_t* next, int n) {
            forEachDifference(r, next, n, [&](int x) {
                const std::uint8_t lower = m_classOf[r[x]], upper = m_classOf[next[x]];
                if (lower != upper)
                    visit(x, lower, upper);
            });
        };
        if (axis == 0)
            crossing(r + 1, m_grid.w - 1);
        else if (axis == 1 && y + 1 < m_grid.h)
            crossing(row(y + 1, z), m_grid.w);
        else if (axis == 2 && z + 1 < m_grid.d)
            crossing(row(y, z + 1), m_grid.w);
    }

private:
    void load(int z)
    {
        std::size_t slot = std::size_t(z % 3);
        if (m_loaded[slot] == z)
            return;
        m_loaded[slot] = z;
        std::uint8_t* p = m_planes[slot];
        const std::uint8_t outside = m_grid.map.outside;
        const std::size_t w = std::size_t(m_grid.w);
        if (z == 0 || z == m_grid.d - 1)
        {
            std::memset(p, outside, m_grid.plane);
            return;
        }
        std::memset(p, outside, w);
        std::memset(p + m_grid.plane - w, outside, w);
        for (std::size_t row = w; row < m_grid.plane - w; row += w)
            p[row] = p[row + w - 1] = outside;
        m_grid.map.codesOfSlice(z - 1, p + w + 1, w);
    }

    const GrownGrid& m_grid;
    const std::array<std::uint8_t, 256>& m_classOf;
    std::vector<std::uint8_t> m_own;
    std::array<std::uint8_t*, 3> m_planes;
    std::array<int, 3> m_loaded{-1, -1, -1};
};

/// Runs `body(window, begin, end)` over ranges of [0, count) planes or slices, each with a
/// window of its own, shared among threads when the map is large enough to be worth them.
template <class Body>
void forPlanes(const GrownGrid& grid, int count, Body&& body)
{
    // A range reads two planes more than it walks: ranges of some hundred thousand voxels keep
    // that small and still give threads many ranges to share. At least three planes a range
    // keep the windows of all threads together no larger than the map.
    const std::size_t planes = std::size_t(count);
    const std::size_t minimum = worthThreads(grid.plane * std::size_t(grid.d))
                                    ? std::max<std::size_t>(3, (std::size_t(1) << 19) / grid.plane)
                                    : planes;
    shareWork(planes, minimum, [&](std::size_t begin, std::size_t end) {
        PlaneWindow window(grid);
        body(window, int(begin), int(end));
    });
}

/// The eight corner codes of a cell in one word, corner k = (k & 1, k >> 1 & 1, k >> 2 & 1) in
/// byte k; `rows` are those of (y, z), (y + 1, z), (y, z + 1) and (y + 1, z + 1).
Word cellCorners(const std::array<const std::uint8_t*, 4>& rows, int x)
{
    Word corners = 0;
    for (std::size_t r = 0; r < 4; ++r)
        corners |= (Word(rows[r][x]) | Word(rows[r][x + 1]) << 8) << (16 * r);
    return corners;
}

/// Whether the cells x to x + 7 of the rows all have the same code at every corner.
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

bool uniform(Word corners)
{
    return corners == (corners & 0xff) * everyByte;
}

/// Calls `startRow(y)` for each row of cells of slice z, then `mixed(classes)` for each of its
/// cells whose corners are not all of one class, with the corners' classes as cellCorners()
/// gives codes, in order of x.
template <class StartRow, class Mixed>
void forEachMixedCell(const GrownGrid& grid, const PlaneWindow& window, int z, StartRow&& startRow, Mixed&& mixed)
{
    const int cells = grid.w - 1;
    for (int y = 0; y + 1 < grid.h; ++y)
    {
        const std::array<const std::uint8_t*, 4> rows{window.row(y, z), window.row(y + 1, z), window.row(y, z + 1),
                                                      window.row(y + 1, z + 1)};
        startRow(y);
        for (int x = 0; x < cells;)
        {
            const int end = std::min(x + 8, cells);
            if (end == x + 8 && uniformCells(rows, x))
            {
                x = end;
                continue;
            }
            for (; x < end; ++x)
            {
                const Word codes = cellCorners(rows, x);
                if (uniform(codes))
                    continue;
                Word classes = 0;
                for (int k = 0; k < 8; ++k)
                    classes |= Word(window.classOf(std::uint8_t(codes >> (8 * k)))) << (8 * k);
                if (!uniform(classes))
                    mixed(classes);
            }
        }
    }
}

/// Calls `visit(cls, inside)` for each class other than 0 at the corners, with bit k of `inside`
/// set where corner k is of that class (the case of the class's indicator).
template <class Visit>
void forEachClassAt(Word corners, Visit&& visit)
{
    for (unsigned left = 0xff; left != 0;)
    {
        const auto cls = std::uint8_t(corners >> (8 * std::countr_zero(left)));
        const unsigned inside = equalBytes(corners, cls);
        left &= ~inside;
        if (cls != 0)
            visit(cls, inside);
    }
}

/// Turns counts by class, `stride` per plane or slice, into the number of the first element of
/// each plane's (or slice's) in its class; returns each class's total.
std::vector<std::uint32_t> numberByClass(std::vector<std::uint32_t>& counts, std::size_t stride)
{
    std::vector<std::uint32_t> totals(stride, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
        totals[i % stride] += std::exchange(counts[i], totals[i % stride]);
    return totals;
}

/// Where every vertex and face of the grid goes in its class's mesh.
struct Numbering
{
    /// Per plane of points and class, the number of its first vertex.
    std::vector<std::uint32_t> firstVertex;
    std::vector<std::uint32_t> vertices;
    /// Per slice of cells and class, the number of its first face.
    std::vector<std::uint32_t> firstFace;
    std::vector<std::uint32_t> faces;
};

Numbering numberEverything(const GrownGrid& grid, const std::array<std::uint8_t, 256>& trianglesOfCase)
{
    Numbering n;
    n.firstVertex.assign(std::size_t(grid.d) * grid.stride, 0);
    n.firstFace.assign(std::size_t(grid.d - 1) * grid.stride, 0);
    forPlanes(grid, grid.d, [&](PlaneWindow& window, int begin, int end) {
        for (int z = begin; z < end; ++z)
        {
            window.hold(z, 2);
            std::uint32_t* vertices = n.firstVertex.data() + std::size_t(z) * grid.stride;
            for (int y = 0; y < grid.h; ++y)
                for (int axis = 0; axis < 3; ++axis)
                    window.forEachCrossing(axis, y, z, [&](int, std::uint8_t lower, std::uint8_t upper) {
                        ++vertices[lower];
                        ++vertices[upper];
                    });
            if (z + 1 == grid.d)
                continue;
            std::uint32_t* faces = n.firstFace.data() + std::size_t(z) * grid.stride;
            forEachMixedCell(grid, window, z, [](int) {}, [&](Word corners) {
                forEachClassAt(corners, [&](std::uint8_t cls, unsigned inside) { faces[cls] += trianglesOfCase[inside]; });
            });
        }
    });
    n.vertices = numberByClass(n.firstVertex, grid.stride);
    n.faces = numberByClass(n.firstFace, grid.stride);
    return n;
}

/// The vertices of one crossed edge: their numbers in the mesh of the class at its lower end and
/// in that of the class at its upper end (unused for class 0).
struct LabelPairEdgeVertices
{
    std::uint32_t lower;
    std::uint32_t upper;
};

/// The vertices of the crossed edges of one plane of points, in their order (GrownGrid), and
/// where each row's edges along each axis begin among them.
struct PlaneVertices
{
    std::vector<LabelPairEdgeVertices> onEdge;
    std::vector<std::array<std::uint32_t, 3>> rowFirst;
};

/// Builds every class's mesh: the vertices plane by plane, half way along their edges, and the
/// triangles slice by slice, each where the numbering puts it.
class SurfaceWriter
{
public:
    SurfaceWriter(const GrownGrid& grid, const Numbering& numbering, const Eigen::Matrix4d& indexToWorld,
                  std::vector<std::vector<Eigen::Vector3f>>& vertices, std::vector<std::vector<Mesh::Face>>& faces)
        : m_grid(grid)
        , m_numbering(numbering)
        , m_axes(indexToWorld.topLeftCorner<3, 3>())
        // Point p of the grown grid is voxel p − 1 of the map.
        , m_origin(indexToWorld.topRightCorner<3, 1>() - m_axes.rowwise().sum())
        // The table winds triangles counter-clockwise seen from outside in index space; a grid
        // whose index-to-world mapping mirrors turns that inside out in world.
        , m_second(m_axes.determinant() < 0.0 ? 2 : 1)
        , m_third(3 - m_second)
        , m_vertices(vertices)
        , m_faces(faces)
    {
        for (int c = 0; c < 256; ++c)
            m_cases[std::size_t(c)] = &MarchingCubesTable::triangles(c);
    }

    /// Writes the triangles of slices [begin, end) and the vertices of their planes; a range
    /// works out the vertices of the plane above its last slice too, which the next range writes.
    void write(PlaneWindow& window, int begin, int end) const
    {
        thread_local std::array<PlaneVertices, 2> planes;
        std::vector<std::uint32_t> next(m_grid.stride);
        window.hold(begin, 3);
        placePlane(window, begin, true, planes[std::size_t(begin & 1)], next);
        for (int z = begin; z < end; ++z)
        {
            window.hold(z, 3);
            placePlane(window, z + 1, z + 1 < end, planes[std::size_t((z + 1) & 1)], next);
            marchSlice(window, z, planes[std::size_t(z & 1)], planes[std::size_t((z + 1) & 1)], next);
        }
        for (PlaneVertices& plane : planes)
            if (plane.onEdge.capacity() * sizeof(LabelPairEdgeVertices) > keptBytes)
                plane = PlaneVertices();
    }

private:
    /// Numbers the vertices of plane z's crossed edges, and with `write` places them; `next`
    /// is room for the next number of each class.
    void placePlane(const PlaneWindow& window, int z, bool write, PlaneVertices& plane, std::vector<std::uint32_t>& next) const
    {
        plane.onEdge.clear();
        plane.rowFirst.resize(std::size_t(m_grid.h));
        std::copy_n(m_numbering.firstVertex.begin() + std::ptrdiff_t(std::size_t(z) * m_grid.stride), m_grid.stride, next.begin());
        for (int y = 0; y < m_grid.h; ++y)
        {
            const Eigen::Vector3d rowStart = m_origin + m_axes.col(1) * y + m_axes.col(2) * z;
            for (int axis = 0; axis < 3; ++axis)
            {
                plane.rowFirst[std::size_t(y)][std::size_t(axis)] = std::uint32_t(plane.onEdge.size());
                const Eigen::Vector3d along = 0.5 * m_axes.col(axis);
                window.forEachCrossing(axis, y, z, [&](int x, std::uint8_t lower, std::uint8_t upper) {
                    LabelPairEdgeVertices v{lower != 0 ? next[lower]++ : 0, upper != 0 ? next[upper]++ : 0};
                    plane.onEdge.push_back(v);
                    if (!write)
                        return;
                    const Eigen::Vector3f p = (rowStart + m_axes.col(0) * x + along).cast<float>();
                    if (lower != 0)
                        m_vertices[lower][v.lower] = p;
                    if (upper != 0)
                        m_vertices[upper][v.upper] = p;
                });
            }
        }
    }

    /// Writes the triangles of the cells between planes z and z + 1.
    void marchSlice(const PlaneWindow& window, int z, const PlaneVertices& below, const PlaneVertices& above,
                    std::vector<std::uint32_t>& next) const
    {
        std::copy_n(m_numbering.firstFace.begin() + std::ptrdiff_t(std::size_t(z) * m_grid.stride), m_grid.stride, next.begin());
        // The cell's edges in the table's order (edgeCorners): those along x and y of the upper
        // face are in plane z + 1, all others in plane z.
        const LabelPairEdgeVertices* const b = below.onEdge.data();
        const LabelPairEdgeVertices* const a = above.onEdge.data();
        const std::array<const LabelPairEdgeVertices*, 12> planeOf{b, b, a, a, b, b, a, a, b, b, b, b};
        // The number of the next crossed edge along x in rows (y, z), (y + 1, z), (y, z + 1) and
        // (y + 1, z + 1), along y in rows (y, z) and (y, z + 1), along z in rows (y, z) and
        // (y + 1, z), as the cells of row y are walked.
        std::array<std::uint32_t, 4> alongX;
        std::array<std::uint32_t, 2> alongY, alongZ;
        auto startRow = [&](int y) {
            const auto& b0 = below.rowFirst[std::size_t(y)];
            const auto& b1 = below.rowFirst[std::size_t(y + 1)];
            const auto& a0 = above.rowFirst[std::size_t(y)];
            const auto& a1 = above.rowFirst[std::size_t(y + 1)];
            alongX = {b0[0], b1[0], a0[0], a1[0]};
            alongY = {b0[1], a0[1]};
            alongZ = {b0[2], b1[2]};
        };
        forEachMixedCell(m_grid, window, z, startRow, [&](Word corners) {
            const Word crossX = nonzeroBytes(corners ^ (corners >> 8));
            const Word crossY = nonzeroBytes(corners ^ (corners >> 16));
            const Word crossZ = nonzeroBytes(corners ^ (corners >> 32));
            // Those of edges not crossed are never read.
            const std::array<std::uint32_t, 12> edge{
                alongX[0], alongX[1], alongX[2], alongX[3],
                alongY[0], alongY[0] + std::uint32_t(flag(crossY, 0)), alongY[1], alongY[1] + std::uint32_t(flag(crossY, 4)),
                alongZ[0], alongZ[0] + std::uint32_t(flag(crossZ, 0)), alongZ[1], alongZ[1] + std::uint32_t(flag(crossZ, 2))};
            forEachClassAt(corners, [&](std::uint8_t cls, unsigned inside) {
                auto vertex = [&](std::uint8_t e) {
                    const LabelPairEdgeVertices& v = planeOf[e][edge[e]];
                    return (inside >> MarchingCubesTable::edgeCorners[e][0]) & 1 ? v.lower : v.upper;
                };
                Mesh::Face* out = m_faces[cls].data() + next[cls];
                for (const auto& triangle : *m_cases[inside])
                    *out++ = {vertex(triangle[0]), vertex(triangle[m_second]), vertex(triangle[m_third])};
                next[cls] = std::uint32_t(out - m_faces[cls].data());
            });
            for (std::size_t k = 0; k < 4; ++k)
                alongX[k] += std::uint32_t(flag(crossX, int(2 * k)));
            alongY[0] += std::uint32_t(flag(crossY, 0));
            alongY[1] += std::uint32_t(flag(crossY, 4));
            alongZ[0] += std::uint32_t(flag(crossZ, 0));
            alongZ[1] += std::uint32_t(flag(crossZ, 2));
        });
    }

    const GrownGrid& m_grid;
    const Numbering& m_numbering;
    const Eigen::Matrix3d m_axes;
    const Eigen::Vector3d m_origin;
    const std::size_t m_second, m_third;
    std::vector<std::vector<Eigen::Vector3f>>& m_vertices;
    std::vector<std::vector<Mesh::Face>>& m_faces;
    std::array<const std::vector<std::array<std::uint8_t, 3>>*, 256> m_cases;
};
}    // namespace

std::vector<std::unique_ptr<Mesh>> classSurfaces(const LabelCodes& map, const Eigen::Matrix4d& indexToWorld)
{
    std::vector<std::unique_ptr<Mesh>> meshes(std::size_t(std::max(map.classCount, 0)));
    if ((map.dimensions.array() < 1).any() || map.classCount < 1 || map.classCount > 255 || map.classOfCode[map.outside] != 0)
        return meshes;
    const GrownGrid grid(map);
    std::array<std::uint8_t, 256> trianglesOfCase;
    for (int c = 0; c < 256; ++c)
        trianglesOfCase[std::size_t(c)] = std::uint8_t(MarchingCubesTable::triangles(c).size());
    const Numbering n = numberEverything(grid, trianglesOfCase);

    // The meshes' memory is most of what an extraction touches first: classes share out the
    // touching, while the calling thread allocates, so that the memory comes back to it when
    // the meshes go and serves the next extraction.
    auto forEachClass = [&](auto&& body) {
        const std::size_t classes = grid.stride - 1;
        shareWork(classes, worthThreads(grid.plane * std::size_t(grid.d)) ? 1 : classes, [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin + 1; c <= end; ++c)
                body(c);
        });
    };
    std::vector<std::vector<Eigen::Vector3f>> vertices(grid.stride);
    std::vector<std::vector<Mesh::Face>> faces(grid.stride);
    for (std::size_t c = 1; c < grid.stride; ++c)
    {
        vertices[c].reserve(n.vertices[c]);
        faces[c].reserve(n.faces[c]);
    }
    forEachClass([&](std::size_t c) {
        vertices[c].resize(n.vertices[c]);
        faces[c].resize(n.faces[c]);
    });
    const SurfaceWriter writer(grid, n, indexToWorld, vertices, faces);
    forPlanes(grid, grid.d - 1, [&](PlaneWindow& window, int begin, int end) { writer.write(window, begin, end); });
    for (std::size_t c = 1; c < grid.stride; ++c)
        if (!faces[c].empty())
            meshes[c - 1] = std::make_unique<Mesh>();
    forEachClass([&](std::size_t c) {
        if (meshes[c - 1])
            meshes[c - 1]->setGeometry(std::move(vertices[c]), std::move(faces[c]));
    });
    return meshes;
}
}    // namespace Revududu
