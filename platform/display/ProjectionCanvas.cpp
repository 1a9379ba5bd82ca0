/*
 * Builds a picture in layers: drawFrame() overwrites the pixels with grey, and the shape calls
 * turn a shape into one opacity per pixel and blend it in through composite(). They ask the OpenGL
 * rasteriser first unless the CPU is forced, and when that returns nothing the CPU rasteriser does
 * the same job. Blending depends on what is already there, so the order of calls shows in the
 * picture.
 */
#include "platform/display/ProjectionCanvas.h"

#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterGl.h"
#include "platform/image/MemImage.h"
#include "platform/image/SharedImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Revududu
{
namespace
{
// Reads one stored value as double. The index counts values, not pixels, so callers multiply by
// the channel count to reach a pixel's first channel.
double element(const MemImage& image, std::size_t i)
{
    const void* data = image.data();
    switch (image.pixelType())
    {
    case PixelType::Byte:
        return static_cast<const std::int8_t*>(data)[i];
    case PixelType::UnsignedByte:
        return static_cast<const std::uint8_t*>(data)[i];
    case PixelType::Short:
        return static_cast<const std::int16_t*>(data)[i];
    case PixelType::UnsignedShort:
        return static_cast<const std::uint16_t*>(data)[i];
    case PixelType::Int:
        return static_cast<const std::int32_t*>(data)[i];
    case PixelType::UnsignedInt:
        return static_cast<const std::uint32_t*>(data)[i];
    case PixelType::Float:
    case PixelType::HalfFloat:
        return static_cast<const float*>(data)[i];
    case PixelType::Double:
        return static_cast<const double*>(data)[i];
    }
    return 0.0;
}

}    // namespace

// m_frame is declared before m_pixels and so is set first, which lets the pixel count be read from
// it. A negative size counts as 0 and gives no pixels.
ProjectionCanvas::ProjectionCanvas(FrameProjection frame)
    : m_frame(std::move(frame))
    , m_pixels(std::size_t(std::max(m_frame.width, 0)) * std::size_t(std::max(m_frame.height, 0)),
               Eigen::Vector3f::Zero())
{
}

void ProjectionCanvas::drawFrame(const SharedImage& image)
{
    const MemImage* mem = image.mem();
    if (!mem)
        return;
    const ImageDescriptor& d = mem->descriptor();
    if (d.width <= 0 || d.height <= 0 || d.channels <= 0)
        return;
    const std::size_t count = std::size_t(d.width) * std::size_t(d.height);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double v = element(*mem, i * std::size_t(d.channels));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A frame of one constant value would divide by 0; with a range of 1 it comes out black. With
    // values from 100 to 300, a value of 150 becomes 50 / 200 = 0.25.
    const double range = hi > lo ? hi - lo : 1.0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
        {
            // A frame 4 wide on a canvas 8 wide maps x = 5 to 2.5, which is cut to column 2. The
            // min() keeps the result from stepping past the last column.
            const int sx = std::min(d.width - 1, int(double(x) * d.width / width()));
            const int sy = std::min(d.height - 1, int(double(y) * d.height / height()));
            const std::size_t source = (std::size_t(sy) * std::size_t(d.width) + std::size_t(sx)) * std::size_t(d.channels);
            const float grey = float((element(*mem, source) - lo) / range);
            m_pixels[std::size_t(y) * std::size_t(width()) + std::size_t(x)].setConstant(grey);
        }
}

void ProjectionCanvas::drawXRay(const ProjectedTriangles& triangles, const Eigen::Vector3f& color, double alpha)
{
    std::optional<std::vector<float>> lengths;
    if (!m_forceCpu)
        lengths = ProjectionRasterGl::pathLengths(triangles, m_frame);
    m_lastPathLengths = lengths ? std::move(*lengths) : ProjectionRasterCpu::pathLengths(triangles, m_frame);
    std::vector<float> opacity(m_lastPathLengths.size());
    // For a closed mesh the sign of the length only tells which way it is wound, so abs() makes an
    // inside-out mesh look the same. With alpha 1, 20 mm gives 1 − exp(−1), about 0.63, and 0 mm
    // leaves the pixel as it is.
    for (std::size_t i = 0; i < opacity.size(); ++i)
        opacity[i] = float(alpha * (1.0 - std::exp(-std::abs(m_lastPathLengths[i]) / xrayAttenuationLength)));
    composite(opacity, color);
}

void ProjectionCanvas::drawSilhouette(const ProjectedTriangles& triangles, double width, const Eigen::Vector3f& color,
                                      double alpha)
{
    std::optional<std::vector<float>> coverage;
    if (!m_forceCpu)
        coverage = ProjectionRasterGl::silhouette(triangles, m_frame, width);
    std::vector<float> opacity = coverage ? std::move(*coverage) : ProjectionRasterCpu::silhouette(triangles, m_frame, width);
    for (float& o : opacity)
        o *= float(alpha);
    composite(opacity, color);
}

void ProjectionCanvas::drawLines(const std::vector<ProjectionRasterCpu::Segment>& segments, double width,
                                 const Eigen::Vector3f& color, double alpha)
{
    std::optional<std::vector<float>> coverage;
    if (!m_forceCpu)
        coverage = ProjectionRasterGl::lines(segments, m_frame, width);
    std::vector<float> opacity = coverage ? std::move(*coverage) : ProjectionRasterCpu::lines(segments, m_frame, width);
    for (float& o : opacity)
        o *= float(alpha);
    composite(opacity, color);
}

void ProjectionCanvas::drawDiscs(const std::vector<Eigen::Vector3d>& points, double diameter,
                                 const Eigen::Vector3f& color, double alpha)
{
    std::optional<std::vector<float>> coverage;
    if (!m_forceCpu)
        coverage = ProjectionRasterGl::discs(points, m_frame, diameter);
    std::vector<float> opacity = coverage ? std::move(*coverage) : ProjectionRasterCpu::discs(points, m_frame, diameter);
    for (float& o : opacity)
        o *= float(alpha);
    composite(opacity, color);
}

void ProjectionCanvas::composite(const std::vector<float>& opacity, const Eigen::Vector3f& color)
{
    for (std::size_t i = 0; i < m_pixels.size() && i < opacity.size(); ++i)
    {
        // Holding the opacity to 0 to 1 keeps the blend between the old pixel and the colour: 0.2
        // under a colour of 1 at opacity 0.25 gives 0.15 + 0.25 = 0.4.
        const float a = std::clamp(opacity[i], 0.0f, 1.0f);
        m_pixels[i] = m_pixels[i] * (1.0f - a) + color * a;
    }
}

std::vector<std::uint8_t> ProjectionCanvas::rgba8() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(m_pixels.size() * 4);
    for (const Eigen::Vector3f& p : m_pixels)
    {
        // Clamping first keeps the rounded value within a byte: 0.5 becomes 127.5 and rounds to
        // 128.
        for (int c = 0; c < 3; ++c)
            bytes.push_back(std::uint8_t(std::lround(std::clamp(p[c], 0.0f, 1.0f) * 255.0f)));
        bytes.push_back(255);
    }
    return bytes;
}
}    // namespace Revududu
