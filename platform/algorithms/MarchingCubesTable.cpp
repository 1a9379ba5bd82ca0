#include "platform/algorithms/MarchingCubesTable.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cassert>

namespace Revududu::MarchingCubesTable
{
const std::array<std::array<int, 2>, 12> edgeCorners = {{{0, 1}, {2, 3}, {4, 5}, {6, 7},
                                                          {0, 2}, {1, 3}, {4, 6}, {5, 7},
                                                          {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

namespace
{
struct Face
{
    std::array<int, 4> cycle;    ///< corners in order around the face
    Eigen::Vector3d outward;
};

const std::array<Face, 6> faces = {{{{0, 2, 6, 4}, {-1, 0, 0}},
                                    {{1, 3, 7, 5}, {1, 0, 0}},
                                    {{0, 1, 5, 4}, {0, -1, 0}},
                                    {{2, 3, 7, 6}, {0, 1, 0}},
                                    {{0, 1, 3, 2}, {0, 0, -1}},
                                    {{4, 5, 7, 6}, {0, 0, 1}}}};

Eigen::Vector3d cornerPosition(int k)
{
    return {double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)};
}

int edgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e)
        if ((edgeCorners[std::size_t(e)][0] == a && edgeCorners[std::size_t(e)][1] == b) ||
            (edgeCorners[std::size_t(e)][0] == b && edgeCorners[std::size_t(e)][1] == a))
            return e;
    return -1;
}

Eigen::Vector3d edgeMidpoint(int e)
{
    return 0.5 * (cornerPosition(edgeCorners[std::size_t(e)][0]) + cornerPosition(edgeCorners[std::size_t(e)][1]));
}

/// Links the crossings of one face: next[e] = f for a segment from edge e to edge f, oriented
/// so that (f − e) × outward points to the inside corner of edge e (the counter-clockwise
/// winding of the surface seen from outside).
void linkFace(const Face& face, int cubeCase, std::array<int, 12>& next)
{
    auto inside = [&](int corner) { return (cubeCase >> corner) & 1; };
    auto addSegment = [&](int e, int f) {
        const int c0 = edgeCorners[std::size_t(e)][0], c1 = edgeCorners[std::size_t(e)][1];
        const Eigen::Vector3d insideCorner = cornerPosition(inside(c0) ? c0 : c1);
        const Eigen::Vector3d a = edgeMidpoint(e), b = edgeMidpoint(f);
        if ((b - a).cross(face.outward).dot(insideCorner - a) > 0.0)
            next[std::size_t(e)] = f;
        else
            next[std::size_t(f)] = e;
    };
    std::array<int, 4> crossed{};
    int count = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int a = face.cycle[std::size_t(i)], b = face.cycle[std::size_t((i + 1) % 4)];
        if (inside(a) != inside(b))
            crossed[std::size_t(count++)] = edgeBetween(a, b);
    }
    if (count == 2)
        addSegment(crossed[0], crossed[1]);
    else if (count == 4)
    {
        // Each inside corner is cut off alone, between the two face edges that meet at it.
        for (int i = 0; i < 4; ++i)
        {
            const int corner = face.cycle[std::size_t(i)];
            if (!inside(corner))
                continue;
            const int before = face.cycle[std::size_t((i + 3) % 4)], after = face.cycle[std::size_t((i + 1) % 4)];
            addSegment(edgeBetween(before, corner), edgeBetween(corner, after));
        }
    }
}

bool shareFace(int e, int f)
{
    for (const Face& face : faces)
    {
        auto onFace = [&](int edge) {
            const auto& corners = edgeCorners[std::size_t(edge)];
            const auto& cycle = face.cycle;
            return std::find(cycle.begin(), cycle.end(), corners[0]) != cycle.end() &&
                   std::find(cycle.begin(), cycle.end(), corners[1]) != cycle.end();
        };
        if (onFace(e) && onFace(f))
            return true;
    }
    return false;
}

/// Splits the polygon `loop` (cell edges, in winding order) into triangles of the same winding
/// whose diagonals all cross the cell's interior: a diagonal between two edges of one face
/// would lie in that face, where the neighbouring cell may draw the same chord.
bool triangulatePolygon(const std::vector<int>& loop, std::vector<std::array<std::uint8_t, 3>>& out)
{
    const std::size_t n = loop.size();
    if (n == 3)
    {
        out.push_back({std::uint8_t(loop[0]), std::uint8_t(loop[1]), std::uint8_t(loop[2])});
        return true;
    }
    // The triangle on the side (loop[0], loop[1]) takes its apex at some loop[k].
    for (std::size_t k = 2; k < n; ++k)
    {
        const bool firstDiagonal = k > 2, secondDiagonal = k < n - 1;
        if ((firstDiagonal && shareFace(loop[1], loop[k])) || (secondDiagonal && shareFace(loop[k], loop[0])))
            continue;
        std::vector<std::array<std::uint8_t, 3>> attempt{{std::uint8_t(loop[0]), std::uint8_t(loop[1]), std::uint8_t(loop[k])}};
        bool done = true;
        if (firstDiagonal)
            done = triangulatePolygon(std::vector<int>(loop.begin() + 1, loop.begin() + std::ptrdiff_t(k) + 1), attempt);
        if (done && secondDiagonal)
        {
            std::vector<int> rest(loop.begin() + std::ptrdiff_t(k), loop.end());
            rest.push_back(loop[0]);
            done = triangulatePolygon(rest, attempt);
        }
        if (done)
        {
            out.insert(out.end(), attempt.begin(), attempt.end());
            return true;
        }
    }
    return false;
}

/// The triangles of one case: the face segments joined into loops, each loop triangulated.
std::vector<std::array<std::uint8_t, 3>> triangulate(int cubeCase)
{
    std::array<int, 12> next;
    next.fill(-1);
    for (const Face& face : faces)
        linkFace(face, cubeCase, next);
    std::vector<std::array<std::uint8_t, 3>> result;
    std::array<bool, 12> used{};
    for (int start = 0; start < 12; ++start)
    {
        if (next[std::size_t(start)] < 0 || used[std::size_t(start)])
            continue;
        std::vector<int> loop;
        for (int e = start; !used[std::size_t(e)]; e = next[std::size_t(e)])
        {
            used[std::size_t(e)] = true;
            loop.push_back(e);
        }
        const bool triangulated = triangulatePolygon(loop, result);
        assert(triangulated && "every loop of a cell has a triangulation through the cell's interior");
        (void)triangulated;
    }
    return result;
}

std::array<std::vector<std::array<std::uint8_t, 3>>, 256> buildTable()
{
    std::array<std::vector<std::array<std::uint8_t, 3>>, 256> table;
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = triangulate(c);
    return table;
}
}    // namespace

const std::vector<std::array<std::uint8_t, 3>>& triangles(int cubeCase)
{
    static const std::array<std::vector<std::array<std::uint8_t, 3>>, 256> table = buildTable();
    return table[std::size_t(cubeCase & 255)];
}
}    // namespace Revududu::MarchingCubesTable
