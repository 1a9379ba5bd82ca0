#pragma once

#include "platform/algorithms/MeshToLabelMapAlgorithm.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace Revududu::Bench
{
/// The edge of the benchmarks' grid for the five meshes, in voxels of 1 mm.
inline constexpr int fiveMeshesGridEdge = 256;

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

/// The five meshes drawn into one map of n³ voxels (x fastest), mesh k as label k + 1, each
/// by the host's scan conversion.
inline std::vector<unsigned char> fiveMeshLabels(int n, bool coarse)
{
    ImageDescriptor descriptor(PixelType::UnsignedByte, Eigen::Vector3i::Constant(n), 1);
    descriptor.setSpacing(Eigen::Vector3d::Ones(), true);
    SharedImageSet grid;
    grid.add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity())));
    std::vector<unsigned char> labels(std::size_t(n) * std::size_t(n) * std::size_t(n));
    const std::vector<std::unique_ptr<Mesh>> meshes = fiveMeshes(n, coarse);
    for (std::size_t k = 0; k < meshes.size(); ++k)
    {
        MeshToLabelMapAlgorithm algorithm(meshes[k].get(), &grid);
        algorithm.compute();
        auto drawn = algorithm.takeOutput().extractFirst(DataKind::Image);
        const SharedImage& image = *dynamic_cast<SharedImageSet*>(drawn.get())->get(0);
        // The drawing covers the mesh's box of the grid.
        const Eigen::Matrix4d toGrid = grid.get(0)->descriptorWorld().worldToPixelMatrix() *
                                       image.descriptorWorld().pixelToWorldMatrix();
        const Eigen::Vector3i first = (toGrid * Eigen::Vector4d(0, 0, 0, 1)).head<3>().array().round().cast<int>();
        const Eigen::Vector3i d = image.descriptor().dimensions();
        const unsigned char* inside = dynamic_cast<const TypedImage<unsigned char>*>(image.mem())->pointer();
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x)
                    if (*inside++)
                        labels[(std::size_t(z + first.z()) * std::size_t(n) + std::size_t(y + first.y())) * std::size_t(n) +
                               std::size_t(x + first.x())] = (unsigned char)(k + 1);
    }
    return labels;
}
}    // namespace Revududu::Bench
