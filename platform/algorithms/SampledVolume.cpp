/*
 * Turns an image's interleaved elements of whatever stored type into one float array per channel,
 * together with the geometry needed to sample them. Standardising and smoothing then overwrite
 * those arrays in place, so the order in which they are called affects the values.
 */
#include "platform/algorithms/SampledVolume.h"

#include "platform/algorithms/GaussianFilter.h"
#include "platform/algorithms/TypedImageVisit.h"
#include "platform/image/SharedImage.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
std::optional<SampledVolume> SampledVolume::fromImage(const SharedImage& image)
{
    const MemImage* mem = image.mem();
    if (!mem || mem->descriptor().numberOfElements() == 0)
        return std::nullopt;
    const ImageDescriptor& d = mem->descriptor();
    // The negated comparison also rejects NaN; smooth() later divides by this spacing.
    if (!(d.spacing.array() > 0.0).all() || !d.spacing.allFinite())
        return std::nullopt;
    SampledVolume volume;
    volume.m_dims = d.dimensions();
    volume.m_spacing = d.spacing;
    volume.m_worldToPixel = image.descriptorWorld().worldToPixelMatrix();
    // The element count includes the channels, so this division leaves the voxels.
    const std::size_t voxels = d.numberOfElements() / std::size_t(d.channels);
    volume.m_channels.assign(std::size_t(d.channels), std::vector<float>(voxels));
    const bool known = visitTypedImage(*mem, [&](const auto& typed) {
        const auto* elements = typed.pointer();
        const std::size_t channels = std::size_t(d.channels);
        for (std::size_t c = 0; c < channels; ++c)
        {
            // With three channels, channel 1 of voxel 2 is element 7. A stored 100 with scale 2
            // and shift 10 becomes 100 / 2 − 10 = 40.
            float* out = volume.m_channels[c].data();
            for (std::size_t i = 0; i < voxels; ++i)
                out[i] = float(double(elements[i * channels + c]) / d.scale - d.shift);
        }
    });
    if (!known)
        return std::nullopt;
    return volume;
}

void SampledVolume::standardise()
{
    for (std::vector<float>& values : m_channels)
    {
        double sum = 0.0;
        for (float v : values)
            sum += v;
        // Dividing by the size is defined because fromImage() refuses images without elements.
        const double mean = sum / double(values.size());
        double squares = 0.0;
        for (float v : values)
            squares += (v - mean) * (v - mean);
        const double deviation = std::sqrt(squares / double(values.size()));
        // A constant channel has no deviation to divide by; factor 1 leaves it all zeros. Values 1
        // and 3 have mean 2 and deviation 1, giving −1 and 1.
        const double scale = deviation > 0.0 ? 1.0 / deviation : 1.0;
        for (float& v : values)
            v = float((v - mean) * scale);
    }
}

void SampledVolume::smooth(double sigma)
{
    if (!(sigma > 0.0))
        return;
    std::vector<std::vector<float>*> channels;
    for (std::vector<float>& values : m_channels)
        channels.push_back(&values);
    // The filter width is passed in voxels per axis: 2 mm at spacings 1, 1, 4 becomes 2, 2, 0.5.
    gaussianFilterEach(channels, m_dims, Eigen::Vector3d(sigma * m_spacing.cwiseInverse()));
}
}    // namespace Revududu
