#include "platform/ct/Gl2D3DRegistration.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/display/FrameProjection.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <cmath>

namespace Revududu::CT
{
namespace
{
constexpr double noMatch = 2.0;

/// The pixels within `reach` samples (a square) of a positive radiograph value.
std::vector<char> supportWithMargin(const DigitallyReconstructedRadiograph& drr, int reach)
{
    const int w = drr.width, h = drr.height;
    // Separable dilation: first along rows, then along columns.
    std::vector<char> rows(drr.values.size(), 0), support(drr.values.size(), 0);
    for (int b = 0; b < h; ++b)
    {
        int lastPositive = -1 - reach;
        for (int a = 0; a < w; ++a)
            if (drr.values[std::size_t(b * w + a)] > 0.0f)
                lastPositive = a;
            else if (a - lastPositive <= reach)
                rows[std::size_t(b * w + a)] = 1;
        int nextPositive = w + reach;
        for (int a = w - 1; a >= 0; --a)
        {
            if (drr.values[std::size_t(b * w + a)] > 0.0f)
            {
                nextPositive = a;
                rows[std::size_t(b * w + a)] = 1;
            }
            else if (nextPositive - a <= reach)
                rows[std::size_t(b * w + a)] = 1;
        }
    }
    for (int a = 0; a < w; ++a)
        for (int b = 0; b < h; ++b)
        {
            const int from = std::max(0, b - reach), to = std::min(h - 1, b + reach);
            for (int c = from; c <= to && !support[std::size_t(b * w + a)]; ++c)
                support[std::size_t(b * w + a)] = rows[std::size_t(c * w + a)];
        }
    return support;
}

/// 1 − NCC of the frame's sampled pixels and the radiograph over the support; noMatch when the
/// radiograph is nowhere positive.
double frameCost(const std::vector<double>& pixels, int frameWidth, const DigitallyReconstructedRadiograph& drr,
                 int marginPixels)
{
    const std::vector<char> support = supportWithMargin(drr, std::max(1, (marginPixels + drr.stride - 1) / drr.stride));
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    bool anyPositive = false;
    for (int b = 0; b < drr.height; ++b)
        for (int a = 0; a < drr.width; ++a)
        {
            const std::size_t s = std::size_t(b * drr.width + a);
            if (!support[s])
                continue;
            const double x = pixels[std::size_t(drr.pixelY(b)) * std::size_t(frameWidth) + std::size_t(drr.pixelX(a))];
            const double y = drr.values[s];
            anyPositive = anyPositive || y > 0.0;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
    if (!anyPositive)
        return noMatch;
    const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n, cxy = sxy - sx * sy / n;
    if (!(vx > 0.0) || !(vy > 0.0))
        return 1.0;
    return 1.0 - std::clamp(cxy / std::sqrt(vx * vy), -1.0, 1.0);
}
}    // namespace

Gl2D3DRegistration::Gl2D3DRegistration(SharedImageSet& frames, const SyntheticCTFromMeshAlgorithm& ct, int stride)
    : m_frames(frames)
    , m_ct(ct)
    , m_stride(std::max(1, stride))
{
}

Gl2D3DRegistration::~Gl2D3DRegistration() = default;

double Gl2D3DRegistration::evaluate() const
{
    const ScalarGrid& volume = m_ct.volume();
    if (volume.values.empty() || m_frames.size() == 0)
        return noMatch;
    double sum = 0.0;
    for (int f = 0; f < m_frames.size(); ++f)
    {
        const std::optional<FrameProjection> frame = FrameProjection::of(m_frames, f);
        const SharedImage* image = m_frames.get(f);
        const std::optional<std::vector<double>> pixels =
            image && image->mem() ? channelRealValues(*image->mem(), 0) : std::nullopt;
        if (!frame || !pixels || pixels->size() < std::size_t(frame->width) * std::size_t(frame->height))
            return noMatch;
        const auto drr = DigitallyReconstructedRadiograph::render(volume, *frame, m_stride, m_volumePose);
        sum += frameCost(*pixels, frame->width, drr, margin.value());
    }
    return sum / m_frames.size();
}
}    // namespace Revududu::CT
