#pragma once

#include "platform/image/SharedImage.h"

#include <Eigen/Geometry>

#include <memory>

// A smooth, asymmetric intensity phantom for image registration, centred on the origin (mm):
// the test case of the image registrations and refinements, in tests, benchmarks and the
// sample image pair of the refinement main job.
namespace Revududu::Phantoms
{
/// The phantom's intensity at a world point: an ellipsoidal body of semi-axes 34, 26 and 20 mm
/// with a soft edge, and five blobs of different sizes, signs and places inside it.
double intensity(const Eigen::Vector3d& p);

/// A float image of the phantom moved by `motion` (world to world: the image shows the object
/// at motion · p), `dims` voxels of `spacing` mm, its centred grid placed in world by `pose`.
std::shared_ptr<SharedImage> image(const Eigen::Vector3i& dims, double spacing, const Eigen::Affine3d& motion,
                                   const Eigen::Affine3d& pose = Eigen::Affine3d::Identity());

/// A texture of amplitude 20 and a wavelength near 9 mm, different along each axis.
double texture(const Eigen::Vector3d& p);
/// The phantom with the texture over it, so that no stretch of it is flat: what a dense
/// registration needs to pin the motion down everywhere.
double texturedIntensity(const Eigen::Vector3d& p);
/// The textured phantom as `image` samples the plain one.
std::shared_ptr<SharedImage> texturedImage(const Eigen::Vector3i& dims, double spacing, const Eigen::Affine3d& motion,
                                           const Eigen::Affine3d& pose = Eigen::Affine3d::Identity());
}    // namespace Revududu::Phantoms
