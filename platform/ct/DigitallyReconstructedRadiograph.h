#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
struct FrameProjection;
struct ScalarGrid;
}    // namespace Revududu

namespace Revududu::CT
{
/// A digitally reconstructed radiograph: for each sampled pixel of an X-ray frame, the integral
/// of a volume along the pixel's ray (the volume's values per mm times mm) from the ray's entry
/// into the volume's box to its exit, the box reaching half a voxel beyond the outer voxel
/// centres, to its faces. By Joseph's method: across the ray's main axis the volume is cut
/// into slabs one voxel thick, and each slab adds the ray's length within it times the
/// bilinear value at the ray's crossing of the slab's centre plane (beyond the box of voxel
/// centres, the value at its nearest point). Pixels (stride/2 + a·stride, stride/2 + b·stride),
/// row by row, ⌈width/stride⌉ × ⌈height/stride⌉ of them; tiles of rows shared among threads.
///
/// `volumeToWorld` moves the volume (a rigid motion in world mm): the rays are taken into the
/// volume's frame by its inverse.
struct DigitallyReconstructedRadiograph
{
    int width = 0;
    int height = 0;
    int stride = 1;
    std::vector<float> values;

    static DigitallyReconstructedRadiograph render(const ScalarGrid& volume, const FrameProjection& frame, int stride,
                                                   const Eigen::Matrix4d& volumeToWorld = Eigen::Matrix4d::Identity());

    /// The frame pixel of sample (a, b).
    int pixelX(int a) const { return stride / 2 + a * stride; }
    int pixelY(int b) const { return stride / 2 + b * stride; }
};
}    // namespace Revududu::CT
