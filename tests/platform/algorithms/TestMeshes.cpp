/*
 * Generates closed triangle meshes of known shape and measures how far a mesh strays from an exact
 * surface. The generators place vertices first and then join them by index; neighbouring faces
 * share vertices, and index arithmetic that wraps around closes the seams without duplicates.
 * Faces are wound counter-clockwise seen from outside. tessellationError takes a finished mesh and
 * a signed distance function, which gives a test the part of its error that comes from the flat
 * faces alone.
 */
#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace Revududu::TestMeshes
{
namespace
{
// A closed sphere-like net: the pole vertices and `rings` rings of `segments` vertices,
// placed by `place(polar angle, azimuth)`.
Mesh latitudeLongitude(int rings, int segments, const std::function<Eigen::Vector3d(double, double)>& place)
{
    // Gives rings · segments + 2 vertices and 2 · rings · segments faces: 30 rings of 48 make 1442
    // and 2880. At least one ring is needed, since both pole fans index ring vertices.
    Mesh mesh("net");
    const double pi = std::numbers::pi;
    mesh.addVertex(place(0.0, 0.0));
    // Dividing by rings + 1 keeps the rings off the poles: three rings lie at 45°, 90° and 135°.
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < segments; ++j)
            mesh.addVertex(place(pi * i / (rings + 1), 2.0 * pi * j / segments));
    const auto south = std::uint32_t(mesh.addVertex(place(pi, 0.0)));
    // Rings count from 1 because vertex 0 is the north pole. The modulo joins the last segment to
    // the first: with 48 segments at(2, 48) is 49, the same as at(2, 0).
    auto at = [segments](int ring, int j) { return std::uint32_t(1 + (ring - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j)
    {
        mesh.addFace({0, at(1, j), at(1, j + 1)});
        for (int i = 1; i < rings; ++i)
        {
            mesh.addFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.addFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
        mesh.addFace({at(rings, j), south, at(rings, j + 1)});
    }
    return mesh;
}
}    // namespace

Mesh icosphere(double radius, int subdivisions)
{
    // The golden ratio: the corners of a regular icosahedron are (±1, ±t, 0) and its cyclic
    // permutations.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Eigen::Vector3d> points{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                        {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Eigen::Vector3d& p : points)
        p.normalize();
    std::vector<Mesh::Face> faces{{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each level replaces a face by four: 20, 80, 320 faces with 12, 42, 162 vertices.
    for (int level = 0; level < subdivisions; ++level)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
        auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            // The two faces at an edge name its ends in opposite order; sorting them gives both
            // the same key, and so one shared midpoint instead of a crack.
            const auto key = std::minmax(a, b);
            // The current size is the index that the push below will give the new point, so
            // nothing may be appended in between.
            auto [it, added] = midpoints.try_emplace(key, std::uint32_t(points.size()));
            if (added)
                points.push_back((points[a] + points[b]).normalized());
            return it->second;
        };
        std::vector<Mesh::Face> finer;
        for (const Mesh::Face& f : faces)
        {
            const std::uint32_t ab = midpoint(f[0], f[1]);
            const std::uint32_t bc = midpoint(f[1], f[2]);
            const std::uint32_t ca = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one, each keeping the winding of f.
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        faces = std::move(finer);
    }
    Mesh mesh("icosphere");
    // The points stay on the unit sphere during subdivision, so the radius comes in only here.
    for (const Eigen::Vector3d& p : points)
        mesh.addVertex(radius * p);
    for (const Mesh::Face& f : faces)
        mesh.addFace(f);
    return mesh;
}

Mesh torus(double major, double minor, int majorSegments, int minorSegments)
{
    Mesh mesh("torus");
    const double pi = std::numbers::pi;
    for (int i = 0; i < majorSegments; ++i)
    {
        const double u = 2.0 * pi * i / majorSegments;
        for (int j = 0; j < minorSegments; ++j)
        {
            const double v = 2.0 * pi * j / minorSegments;
            // Distance from the z axis: for major 10 and minor 3 it runs from 13 on the outer side
            // to 7 on the inner. Keep minor below major, or the tube meets itself.
            const double ring = major + minor * std::cos(v);
            mesh.addVertex({ring * std::cos(u), ring * std::sin(u), minor * std::sin(v)});
        }
    }
    // Wraps both ways, so the last ring joins the first and each tube section closes.
    auto at = [&](int i, int j) {
        return std::uint32_t((i % majorSegments) * minorSegments + (j % minorSegments));
    };
    for (int i = 0; i < majorSegments; ++i)
    {
        for (int j = 0; j < minorSegments; ++j)
        {
            mesh.addFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.addFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh;
}

Mesh asymmetricBlob(int rings, int segments)
{
    auto place = [](double polar, double azimuth) {
        const Eigen::Vector3d u(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                std::cos(polar));
        // Distance from the origin to the ellipsoid along the unit vector u; along x it is 30.
        const double ellipsoid = 1.0 / std::sqrt(std::pow(u.x() / 30.0, 2) + std::pow(u.y() / 22.0, 2) +
                                                 std::pow(u.z() / 16.0, 2));
        // 1 at the centre direction, falling to 1/e at a chord of `width` on the unit sphere.
        auto bump = [&u](const Eigen::Vector3d& centre, double width) {
            return std::exp(-(u - centre.normalized()).squaredNorm() / (width * width));
        };
        // The ellipsoid is never nearer than 16 and the dent takes at most 4, so the radius stays
        // positive and each direction meets the surface once.
        const double radius = ellipsoid + 9.0 * bump({0.3, 0.8, 0.5}, 0.35) + 5.0 * bump({-0.7, -0.2, 0.6}, 0.3) -
                              4.0 * bump({0.2, -0.6, -0.7}, 0.4);
        // Built as a Vector3d because a bare product would be an Eigen expression that refers to
        // locals after they are gone.
        return Eigen::Vector3d(radius * u);
    };
    Mesh mesh = latitudeLongitude(rings, segments, place);
    mesh.setName("blob");
    return mesh;
}

double tessellationError(const Mesh& mesh, const std::function<double(const Eigen::Vector3d&)>& exact)
{
    constexpr int steps = 6;
    double largest = 0.0;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        const Eigen::Vector3d a = mesh.vertex(int(face[0]));
        const Eigen::Vector3d b = mesh.vertex(int(face[1]));
        const Eigen::Vector3d c = mesh.vertex(int(face[2]));
        // i + j <= steps keeps the point inside the triangle, corners and edges included: 7 + 6 +
        // ... + 1 = 28 points per face.
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j)
            {
                const double u = double(i) / steps;
                const double v = double(j) / steps;
                largest = std::max(largest, std::abs(exact(a + u * (b - a) + v * (c - a))));
            }
    }
    return largest;
}
}    // namespace Revududu::TestMeshes
