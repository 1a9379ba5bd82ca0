/*
 * Builds images with known content and placement for tests, from functions of world position. A
 * grid from gridOf goes to sampledImage, which evaluates one function per channel at each voxel
 * centre, so a test can compute the expected value at a point from the same function. blob
 * supplies such functions, pose a rigid matrix to place a grid with, and setOf gathers the
 * finished images.
 */
#pragma once

#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace Revududu::Testing
{
using WorldFunction = std::function<double(const Eigen::Vector3d&)>;

inline ImageDescriptorWorld gridOf(const Eigen::Vector3i& dims, double spacing,
                                   const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    return {d, toWorld};
}

/// A single-precision image on `grid` whose channel c holds channels[c] at each voxel centre.
inline std::shared_ptr<SharedImage> sampledImage(const ImageDescriptorWorld& grid, const std::vector<WorldFunction>& channels)
{
    ImageDescriptor d = grid;
    d.pixelType = PixelType::Float;
    d.channels = int(channels.size());
    auto mem = std::make_shared<TypedImage<float>>(d);
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    // Runs on with the channel fastest, then x, y and z; the loops below must keep that order to
    // match the interleaved buffer.
    std::size_t i = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                for (const WorldFunction& f : channels)
                    mem->pointer()[i++] = float(f(p));
            }
    // SharedImage is given the matrix from world to image, hence the inverse.
    return std::make_shared<SharedImage>(std::move(mem), Eigen::Matrix4d(grid.matrixToWorld.inverse()));
}

inline WorldFunction blob(const Eigen::Vector3d& centre, double sigma, double height = 100.0)
{
    // Captured by value, because the function outlives the arguments. With height 100 the value
    // one sigma from the centre is 100·exp(-0.5), about 60.7.
    return [=](const Eigen::Vector3d& p) { return height * std::exp(-0.5 * (p - centre).squaredNorm() / (sigma * sigma)); };
}

inline std::unique_ptr<SharedImageSet> setOf(std::vector<std::shared_ptr<SharedImage>> images)
{
    auto set = std::make_unique<SharedImageSet>();
    for (auto& image : images)
        set->add(std::move(image));
    return set;
}

inline Eigen::Matrix4d pose(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& translation)
{
    // Rotates first, then translates. AngleAxisd needs a unit axis, so callers may pass one of
    // another length.
    return (Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, axis.normalized())).matrix();
}
}    // namespace Revududu::Testing
