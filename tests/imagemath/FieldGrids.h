#pragma once

#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"
#include "tests/imagemath/TestImages.h"
#include "tests/support/HomogeneousMatrices.h"

#include <Eigen/Geometry>

#include <memory>
#include <thread>

// Placed grids for the tests of the displacement field's weight and moments, and a way to run
// a step on the CPU path alone.
namespace Revududu::Testing
{
inline const Eigen::Vector3d unitSpacing = Eigen::Vector3d::Ones();

/// An image of `type` (half held as float) on a grid of `dims` voxels of `spacing`, placed in
/// the world by `toWorld` (centred mm to world mm), whose element i holds value(i).
template <class F>
std::shared_ptr<SharedImage> placedImage(PixelType type, const Eigen::Vector3i& dims, int channels,
                                         const Eigen::Vector3d& spacing, const Eigen::Matrix4d& toWorld, F value)
{
    ImageDescriptor d(type, dims, channels);
    d.spacing = spacing;
    auto image = TestImages::makeImageOfType(d, value);
    image->setMatrixToWorld(toWorld);
    return image;
}

/// A rotation by `degrees` about `axis`, then a translation by t.
inline Eigen::Matrix4d placement(double degrees, const Eigen::Vector3d& axis, const Eigen::Vector3d& t)
{
    return (Eigen::Translation3d(t) * Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized())).matrix();
}

/// The world position of voxel (x, y, z) of an image's grid.
inline Eigen::Vector3d voxelCentre(const SharedImage& image, const Eigen::Vector3i& voxel)
{
    return (image.descriptorWorld().pixelToWorldMatrix() * voxel.cast<double>().homogeneous()).head<3>();
}

/// Runs `step` on a thread without OpenGL, where every expression takes the CPU path.
template <class F>
auto onCpu(F step)
{
    decltype(step()) result;
    std::thread([&] { result = step(); }).join();
    return result;
}

/// Element i of a memory image as double.
inline double storedValue(const SharedImage& image, std::size_t i)
{
    double value = 0.0;
    visitPixelType(image.descriptor().pixelType, [&]<class T>() {
        value = double(dynamic_cast<const TypedImage<T>&>(*image.mem()).pointer()[i]);
        return true;
    });
    return value;
}
}    // namespace Revududu::Testing
