#pragma once

#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectionRasterCpu.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace Revududu
{
class SharedImage;
struct ProjectedTriangles;

/// The picture a 2-D view renders over an X-ray frame: RGB in [0, 1], row by row, on the
/// frame's pixel grid as the view's projection gives it. The frame goes first, in grey; every
/// projective object then composites its layer over what is there, with opacity `alpha` times
/// its coverage.
///
/// The layers are rasterised with OpenGL where the calling thread has it (ProjectionRasterGl),
/// else, or when a GL pass fails, on the CPU (ProjectionRasterCpu); forceCpu() chooses the CPU.
class ProjectionCanvas
{
public:
    /// How far X-rays reach into a mesh (mm): its opacity is alpha·(1 − exp(−L / 20 mm)).
    static constexpr double xrayAttenuationLength = 20.0;

    explicit ProjectionCanvas(FrameProjection frame);

    const FrameProjection& frame() const { return m_frame; }
    /// Another projection onto the same grid (its size must be the canvas's).
    void setFrame(FrameProjection frame) { m_frame = std::move(frame); }
    int width() const { return m_frame.width; }
    int height() const { return m_frame.height; }
    void forceCpu(bool cpu) { m_forceCpu = cpu; }

    /// The first channel of the image, from its lowest to its highest value as black to white,
    /// scaled to the canvas by nearest pixels; black for an image without memory copy.
    void drawFrame(const SharedImage& image);
    /// A closed mesh seen by X-rays: the path length of each pixel's ray through it.
    void drawXRay(const ProjectedTriangles& triangles, const Eigen::Vector3f& color, double alpha);
    void drawSilhouette(const ProjectedTriangles& triangles, double width, const Eigen::Vector3f& color, double alpha);
    void drawLines(const std::vector<ProjectionRasterCpu::Segment>& segments, double width,
                   const Eigen::Vector3f& color, double alpha);
    void drawDiscs(const std::vector<Eigen::Vector3d>& points, double diameter, const Eigen::Vector3f& color,
                   double alpha);

    /// The path lengths (mm) the last drawXRay() composited, per pixel.
    const std::vector<float>& lastPathLengths() const { return m_lastPathLengths; }
    const std::vector<Eigen::Vector3f>& pixels() const { return m_pixels; }
    /// The picture as 8-bit RGBA, row by row.
    std::vector<std::uint8_t> rgba8() const;

private:
    void composite(const std::vector<float>& opacity, const Eigen::Vector3f& color);

    FrameProjection m_frame;
    std::vector<Eigen::Vector3f> m_pixels;
    std::vector<float> m_lastPathLengths;
    bool m_forceCpu = false;
};
}    // namespace Revududu
