/*
 * Copies one channel out of interleaved voxels into doubles; the real values are computed from
 * that copy in place.
 */
#include "platform/algorithms/ChannelValues.h"

#include "platform/algorithms/TypedImageVisit.h"

namespace Revududu
{
std::optional<std::vector<double>> channelValues(const MemImage& image, int channel)
{
    const ImageDescriptor& d = image.descriptor();
    // Passing this test means there is at least one channel, so the division below is not by zero.
    if (channel < 0 || channel >= d.channels)
        return std::nullopt;
    const std::size_t channels = std::size_t(d.channels);
    const std::size_t voxels = d.numberOfElements() / channels;
    std::vector<double> values(voxels);
    const bool known = visitTypedImage(image, [&](const auto& typed) {
        // Starts at the channel's first element and strides by the channel count: channel 1 of 3
        // reads elements 1, 4, 7.
        const auto* elements = typed.pointer() + channel;
        for (std::size_t i = 0; i < voxels; ++i)
            values[i] = double(elements[i * channels]);
    });
    if (!known)
        return std::nullopt;
    return values;
}

std::optional<std::vector<double>> channelRealValues(const MemImage& image, int channel)
{
    std::optional<std::vector<double>> values = channelValues(image, channel);
    if (values)
    {
        const ImageDescriptor& d = image.descriptor();
        // Stored 100 with scale 2 and shift 10 gives 40.
        for (double& v : *values)
            v = v / d.scale - d.shift;
    }
    return values;
}
}    // namespace Revududu
