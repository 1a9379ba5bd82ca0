#include "platform/ct/Gl2D3DRegistration.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/display/FrameProjection.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Revududu::CT
{
namespace
{
constexpr double noMatch = 2.0;

/// The samples of a radiograph from (a0, b0) up to but excluding (a1, b1).
struct SampleBox
{
    int a0, b0, a1, b1;
    int width() const { return a1 - a0; }
    int height() const { return b1 - b0; }
};

/// The box of the positive radiograph values grown by `reach` samples (within the
/// radiograph); none when no value is positive. Only there can a sample be in the support, so
/// the comparison need not look at the rest of a frame, which a single structure mostly leaves
/// empty.
std::optional<SampleBox> supportBox(const DigitallyReconstructedRadiograph& drr, int reach)
{
    SampleBox box{drr.width, drr.height, -1, -1};
    for (int b = 0; b < drr.height; ++b)
        for (int a = 0; a < drr.width; ++a)
            if (drr.values[std::size_t(b * drr.width + a)] > 0.0f)
                box = {std::min(box.a0, a), std::min(box.b0, b), std::max(box.a1, a), std::max(box.b1, b)};
    if (box.a1 < 0)
        return std::nullopt;
    return SampleBox{std::max(0, box.a0 - reach), std::max(0, box.b0 - reach), std::min(drr.width, box.a1 + reach + 1),
                     std::min(drr.height, box.b1 + reach + 1)};
}

/// Within the box, the samples within `reach` samples (a square) of a positive radiograph
/// value, row by row of the box.
std::vector<char> supportWithMargin(const DigitallyReconstructedRadiograph& drr, const SampleBox& box, int reach)
{
    const int w = box.width(), h = box.height();
    const auto positive = [&](int a, int b) {
        return drr.values[std::size_t((box.b0 + b) * drr.width + box.a0 + a)] > 0.0f;
    };
    // Separable dilation: first along rows, then along columns, each by a forward and a
    // backward sweep that remember the nearest marked sample.
    std::vector<char> rows(std::size_t(w) * std::size_t(h), 0), support(rows.size(), 0);
    for (int b = 0; b < h; ++b)
    {
        int lastPositive = -1 - reach;
        for (int a = 0; a < w; ++a)
            if (positive(a, b))
                lastPositive = a;
            else if (a - lastPositive <= reach)
                rows[std::size_t(b * w + a)] = 1;
        int nextPositive = w + reach;
        for (int a = w - 1; a >= 0; --a)
        {
            if (positive(a, b))
            {
                nextPositive = a;
                rows[std::size_t(b * w + a)] = 1;
            }
            else if (nextPositive - a <= reach)
                rows[std::size_t(b * w + a)] = 1;
        }
    }
    for (int a = 0; a < w; ++a)
    {
        int lastMarked = -1 - reach;
        for (int b = 0; b < h; ++b)
        {
            if (rows[std::size_t(b * w + a)])
                lastMarked = b;
            if (b - lastMarked <= reach)
                support[std::size_t(b * w + a)] = 1;
        }
        int nextMarked = h + reach;
        for (int b = h - 1; b >= 0; --b)
        {
            if (rows[std::size_t(b * w + a)])
                nextMarked = b;
            if (nextMarked - b <= reach)
                support[std::size_t(b * w + a)] = 1;
        }
    }
    return support;
}

/// 1 − NCC of the frame's sampled pixels and the radiograph over the support; noMatch when the
/// radiograph is nowhere positive.
double frameCost(const std::vector<double>& pixels, int frameWidth, const DigitallyReconstructedRadiograph& drr,
                 int marginPixels)
{
    const int reach = std::max(1, (marginPixels + drr.stride - 1) / drr.stride);
    const std::optional<SampleBox> box = supportBox(drr, reach);
    if (!box)
        return noMatch;
    const std::vector<char> support = supportWithMargin(drr, *box, reach);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int b = box->b0; b < box->b1; ++b)
        for (int a = box->a0; a < box->a1; ++a)
        {
            if (!support[std::size_t((b - box->b0) * box->width() + a - box->a0)])
                continue;
            const double x = pixels[std::size_t(drr.pixelY(b)) * std::size_t(frameWidth) + std::size_t(drr.pixelX(a))];
            const double y = drr.values[std::size_t(b * drr.width + a)];
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
        }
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
