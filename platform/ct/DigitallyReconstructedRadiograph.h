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
/// of a volume along the pixel's ray (the volume's values per mm times mm), by the midpoint
/// rule at steps of half a voxel between the ray's entry into and exit from the box of voxel
/// centres, with trilinear interpolation. Pixels (stride/2 + a·stride, stride/2 + b·stride),
/// row by row, ⌈width/stride⌉ × ⌈height/stride⌉ of them; OpenMP over the pixels.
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
