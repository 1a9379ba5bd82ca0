/*
 * Turns each image of a set into a binary mask of its largest foreground components. compute()
 * checks an image, thresholds channel 0 into one flag per voxel, and lets largestComponents()
 * write the mask in place. The masks gather in a local set that becomes the output after the last
 * image succeeds, so one failing image leaves no partial result.
 */
#include "platform/algorithms/ConnectedComponentsAlgorithm.h"

#include "platform/algorithms/LargestComponents.h"
#include "platform/algorithms/TypedImageVisit.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"

#include <string>

namespace Revududu
{
namespace
{
constexpr const char* category = "ConnectedComponentsAlgorithm";

/// One flag per voxel: channel 0 stands for a value above the threshold.
std::vector<unsigned char> foregroundOf(const MemImage& image, double threshold)
{
    const ImageDescriptor& d = image.descriptor();
    const std::ptrdiff_t channels = d.channels;
    const std::ptrdiff_t voxels = std::ptrdiff_t(d.numberOfElements()) / channels;
    // Bytes rather than vector<bool>, whose packed bits would make threads writing neighbouring
    // voxels race.
    std::vector<unsigned char> flags(static_cast<std::size_t>(voxels));
    visitTypedImage(image, [&](const auto& typed) {
        const auto* elements = typed.pointer();
#pragma omp parallel for schedule(static) if (worthThreads(std::size_t(voxels)))
        // Undoes the intensity mapping before comparing: with scale 2 and shift 10, a stored 100
        // stands for 100 / 2 - 10 = 40. The step of `channels` elements picks channel 0 of
        // interleaved voxels.
        for (std::ptrdiff_t i = 0; i < voxels; ++i)
            flags[std::size_t(i)] = double(elements[i * channels]) / d.scale - d.shift > threshold;
    });
    return flags;
}

/// An unsigned 8-bit image of zeros of the layout's grid and channels.
std::shared_ptr<TypedImage<unsigned char>> emptyMask(const ImageDescriptor& layout)
{
    // The copied layout keeps the grid and channel count, but its intensity mapping is reset so
    // that a stored 1 also reads as 1.
    ImageDescriptor d = layout;
    d.pixelType = PixelType::UnsignedByte;
    d.shift = 0.0;
    d.scale = 1.0;
    return std::make_shared<TypedImage<unsigned char>>(d);
}
}    // namespace

ConnectedComponentsAlgorithm::ConnectedComponentsAlgorithm(SharedImageSet& images)
    : m_images(images)
{
}

ConnectedComponentsAlgorithm::~ConnectedComponentsAlgorithm() = default;

void ConnectedComponentsAlgorithm::compute()
{
    m_output.reset();
    // Error is set up front, so each early return below reports failure without setting it again.
    setStatus(Error);
    if (componentsKept.value() < 1)
    {
        Log::log(Log::Error, category, "At least one component must be kept");
        return;
    }
    if (m_images.size() == 0)
    {
        Log::log(Log::Error, category, "The image set holds no image");
        return;
    }
    auto output = std::make_unique<SharedImageSet>();
    for (int i = 0; i < m_images.size(); ++i)
    {
        const SharedImage& image = *m_images.get(i);
        const MemImage* mem = image.mem();
        // The visit with an empty function does no work; its result tells whether the pixel type
        // is one that foregroundOf() can read.
        if (!mem || mem->descriptor().numberOfElements() == 0 || !visitTypedImage(*mem, [](const auto&) {}))
        {
            Log::log(Log::Error, category, "Image " + std::to_string(i) + " has no voxels in memory of a known pixel type");
            return;
        }
        const ImageDescriptor& d = mem->descriptor();
        // Voxel counts must stay below 2^31, the range of a signed 32-bit index; channels are
        // divided out first.
        if (d.numberOfElements() / std::size_t(d.channels) >= std::size_t(1) << 31)
        {
            Log::log(Log::Error, category, "Image " + std::to_string(i) + " has too many voxels to label");
            return;
        }
        const std::shared_ptr<TypedImage<unsigned char>> mask = emptyMask(d);
        if (!largestComponents(foregroundOf(*mem, threshold.value()), d.dimensions(), componentsKept.value(),
                               fullConnectivity.value(), mask->pointer(), d.channels))
            return;
        output->add(std::make_shared<SharedImage>(mask, image.matrix()));
    }
    m_output = std::move(output);
    setStatus(Success);
}

OwningDataList ConnectedComponentsAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
