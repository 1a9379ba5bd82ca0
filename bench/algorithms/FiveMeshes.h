#pragma once

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace Revududu::Bench
{
/// Five closed meshes spread through a 1 mm grid of n³ voxels centred on the origin, like five
/// vertebrae; `coarse` gives them few faces, for brief runs.
inline std::vector<std::unique_ptr<Mesh>> fiveMeshes(int n, bool coarse)
{
    std::vector<std::unique_ptr<Mesh>> meshes;
    for (int k = 0; k < 5; ++k)
    {
        // A squashed torus segment stack: a UV sphere deformed into a body with bumps.
        auto mesh = std::make_unique<Mesh>();
        const int rings = coarse ? 12 : 120, segments = 2 * rings;
        const double radius = n * 0.09;
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j < segments; ++j)
            {
                const double theta = std::numbers::pi * i / rings, phi = 2.0 * std::numbers::pi * j / segments;
                const double r = radius * (1.0 + 0.15 * std::sin(5 * phi) * std::sin(theta));
                mesh->addVertex({r * std::sin(theta) * std::cos(phi) * 1.3, r * std::sin(theta) * std::sin(phi),
                                 0.7 * r * std::cos(theta)});
            }
        auto index = [&](int i, int j) { return std::uint32_t(i * segments + (j % segments)); };
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j)
            {
                mesh->addFace({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
                mesh->addFace({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
            }
        mesh->setMatrix(Eigen::Affine3d(Eigen::Translation3d(0, 0, (k - 2) * n * 0.19)).matrix());
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}
}    // namespace Revududu::Bench
