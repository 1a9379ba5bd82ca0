#pragma once

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

namespace Revududu::Testing
{
/// An icosahedron subdivided `levels` times, its vertices on the sphere of `radius` about the
/// origin, faces wound counter-clockwise seen from outside.
inline std::unique_ptr<Mesh> icosphere(double radius, int levels)
{
    auto mesh = std::make_unique<Mesh>("icosphere");
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& c : corners)
        mesh->addVertex(radius * Eigen::Vector3d(c[0], c[1], c[2]).normalized());
    std::vector<Mesh::Face> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
        auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            auto found = midpoints.find(key);
            if (found != midpoints.end())
                return found->second;
            const Eigen::Vector3d p = (mesh->vertex(int(a)) + mesh->vertex(int(b))).normalized() * radius;
            const auto index = std::uint32_t(mesh->addVertex(p));
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<Mesh::Face> finer;
        for (const Mesh::Face& f : faces)
        {
            const std::uint32_t ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
            finer.insert(finer.end(), {{f[0], ab, ca}, {f[1], bc, ab}, {f[2], ca, bc}, {ab, bc, ca}});
        }
        faces = std::move(finer);
    }
    for (const Mesh::Face& f : faces)
        mesh->addFace(f);
    return mesh;
}

/// A torus about the z axis (tube centre at `major` from the axis, tube radius `minor`).
inline std::unique_ptr<Mesh> torus(double major, double minor, int around, int tube)
{
    auto mesh = std::make_unique<Mesh>("torus");
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
        {
            const double u = 2.0 * std::numbers::pi * i / around, v = 2.0 * std::numbers::pi * j / tube;
            mesh->addVertex({(major + minor * std::cos(v)) * std::cos(u), (major + minor * std::cos(v)) * std::sin(u),
                             minor * std::sin(v)});
        }
    auto index = [&](int i, int j) { return std::uint32_t((i % around) * tube + (j % tube)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
        {
            mesh->addFace({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
            mesh->addFace({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
        }
    return mesh;
}

/// The volume a closed mesh encloses (positive when its faces are wound counter-clockwise seen
/// from outside), in world units.
inline double signedVolume(const Mesh& mesh)
{
    double sixfold = 0.0;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        sixfold += mesh.vertex(int(face[0])).dot(mesh.vertex(int(face[1])).cross(mesh.vertex(int(face[2]))));
    }
    return sixfold / 6.0;
}
/// A closed surface without any symmetry: an ellipsoid of semi-axes 30, 22 and 16 mm with two
/// bumps of different size and a dent, as a latitude–longitude net of `rings` rings of
/// `segments` vertices plus two poles, faces wound counter-clockwise seen from outside.
inline std::unique_ptr<Mesh> asymmetricBlob(int rings, int segments)
{
    auto place = [](double polar, double azimuth) {
        const Eigen::Vector3d u(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                std::cos(polar));
        const double ellipsoid = 1.0 / std::sqrt(std::pow(u.x() / 30.0, 2) + std::pow(u.y() / 22.0, 2) +
                                                 std::pow(u.z() / 16.0, 2));
        auto bump = [&u](const Eigen::Vector3d& centre, double width) {
            return std::exp(-(u - centre.normalized()).squaredNorm() / (width * width));
        };
        const double radius = ellipsoid + 9.0 * bump({0.3, 0.8, 0.5}, 0.35) + 5.0 * bump({-0.7, -0.2, 0.6}, 0.3) -
                              4.0 * bump({0.2, -0.6, -0.7}, 0.4);
        return Eigen::Vector3d(radius * u);
    };
    auto mesh = std::make_unique<Mesh>("blob");
    const double pi = std::numbers::pi;
    mesh->addVertex(place(0.0, 0.0));
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < segments; ++j)
            mesh->addVertex(place(pi * i / (rings + 1), 2.0 * pi * j / segments));
    const auto south = std::uint32_t(mesh->addVertex(place(pi, 0.0)));
    auto at = [segments](int ring, int j) { return std::uint32_t(1 + (ring - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j)
    {
        mesh->addFace({0, at(1, j), at(1, j + 1)});
        for (int i = 1; i < rings; ++i)
        {
            mesh->addFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh->addFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
        mesh->addFace({at(rings, j), south, at(rings, j + 1)});
    }
    return mesh;
}

/// The RMS distance of the mesh's world vertices from the sphere of `radius` about `centre`.
inline double rmsDistanceFromSphere(const Mesh& mesh, const Eigen::Vector3d& centre, double radius)
{
    double sum = 0.0;
    for (int v = 0; v < mesh.numberOfVertices(); ++v)
    {
        const Eigen::Vector3d p = (mesh.matrix() * mesh.vertex(v).homogeneous()).head<3>();
        sum += std::pow((p - centre).norm() - radius, 2);
    }
    return std::sqrt(sum / mesh.numberOfVertices());
}

/// The largest distance, over points sampled densely on every face, from the mesh (local
/// coordinates) to the surface whose signed distance is `exact`: how far the tessellation
/// strays from the shape.
inline double tessellationError(const Mesh& mesh, const std::function<double(const Eigen::Vector3d&)>& exact)
{
    constexpr int steps = 6;
    double largest = 0.0;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        const Eigen::Vector3d a = mesh.vertex(int(face[0]));
        const Eigen::Vector3d b = mesh.vertex(int(face[1]));
        const Eigen::Vector3d c = mesh.vertex(int(face[2]));
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j)
                largest = std::max(largest, std::abs(exact(a + (double(i) / steps) * (b - a) + (double(j) / steps) * (c - a))));
    }
    return largest;
}
}    // namespace Revududu::Testing
