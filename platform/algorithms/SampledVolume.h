#pragma once

#include "platform/algorithms/TrilinearStencil.h"

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <vector>

namespace Revududu
{
class SharedImage;

/// Every channel of an image as single-precision values at its voxel centres (the stored values
/// through the intensity mapping), one array per channel, x fastest, placed in world by the
/// image's pose; sampled trilinearly at world points.
///
/// A point inside the image's extent but beyond its outermost voxel centres takes the edge
/// values; a point beyond the extent has no value.
class SampledVolume
{
public:
    /// The memory copy of `image`; none without one, without voxels, of an unknown element type
    /// or with a spacing that is not positive and finite.
    static std::optional<SampledVolume> fromImage(const SharedImage& image);

    using Stencil = TrilinearStencil;

    const Eigen::Vector3i& dimensions() const { return m_dims; }
    const Eigen::Vector3d& spacing() const { return m_spacing; }
    const Eigen::Matrix4d& worldToPixel() const { return m_worldToPixel; }
    int channels() const { return int(m_channels.size()); }
    std::vector<float>& channel(int c) { return m_channels[std::size_t(c)]; }
    const std::vector<float>& channel(int c) const { return m_channels[std::size_t(c)]; }

    /// False for a point beyond the extent (or not a number).
    bool stencil(const Eigen::Vector3d& world, Stencil& out) const
    {
        return stencilAtVoxel(m_worldToPixel.topLeftCorner<3, 3>() * world + m_worldToPixel.topRightCorner<3, 1>(), out);
    }
    /// The same for a (fractional) voxel index.
    bool stencilAtVoxel(const Eigen::Vector3d& voxel, Stencil& out) const
    {
        // Points this close (in voxels) beyond the extent still count as inside, so that grids
        // sharing an edge with the image keep their border voxels despite rounding.
        constexpr double tolerance = 1e-6;
        const Eigen::Array3d last = (m_dims.array() - 1).cast<double>();
        if (!((voxel.array() >= -0.5 - tolerance).all() && (voxel.array() <= last + 0.5 + tolerance).all()))
            return false;
        out = TrilinearStencil::clamped(voxel, m_dims);
        return true;
    }
    float sample(const Stencil& s, int channel) const { return s.sample(m_channels[std::size_t(channel)].data()); }

    /// Each channel shifted and scaled to zero mean and unit variance over its voxels (only
    /// shifted when it is constant).
    void standardise();
    /// A Gaussian of `sigma` mm along every axis; edge values repeat beyond the border.
    void smooth(double sigma);

private:
    Eigen::Vector3i m_dims = Eigen::Vector3i::Zero();
    Eigen::Vector3d m_spacing = Eigen::Vector3d::Ones();
    Eigen::Matrix4d m_worldToPixel = Eigen::Matrix4d::Identity();
    std::vector<std::vector<float>> m_channels;
};
}    // namespace Revududu
