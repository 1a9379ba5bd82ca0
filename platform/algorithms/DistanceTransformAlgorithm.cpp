/*
 * Turns each image of a segmentation set into a float image of signed distances. compute() checks
 * the two settings and the set, then hands the images one by one to signedDistance(), which marks
 * the object voxels, runs the squared distance transform once from each side of the boundary and
 * merges both results. The images gather in a local set that becomes m_output only when all have
 * succeeded, so one failing image leaves no output. takeOutput() moves that set out and belongs
 * after compute().
 */
#include "platform/algorithms/DistanceTransformAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/EuclideanDistanceTransform.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <cmath>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* distanceTransformLogCategory = "DistanceTransformAlgorithm";

/// The signed distance image of one segmentation image, or null after logging why not.
std::unique_ptr<SharedImage> signedDistance(const SharedImage& image, int index)
{
    image.syncMem();
    const MemImage* mem = image.mem();
    const std::string which = "Image " + std::to_string(index);
    if (!mem || mem->descriptor().numberOfElements() == 0)
    {
        Log::error(distanceTransformLogCategory, which + " has no voxels in memory");
        return nullptr;
    }
    const ImageDescriptor& d = mem->descriptor();
    // The negated comparison also rejects a NaN spacing. Zero must not pass either: the transform
    // divides by differences of scaled positions, which would all be zero.
    if (!(d.spacing.array() > 0.0).all() || !d.spacing.allFinite())
    {
        Log::error(distanceTransformLogCategory, which + " has a spacing that is not positive and finite");
        return nullptr;
    }
    std::optional<std::vector<double>> values = channelValues(*mem, 0);
    if (!values)
    {
        Log::error(distanceTransformLogCategory, which + " has an unsupported pixel type");
        return nullptr;
    }
    std::vector<unsigned char> object(values->size());
    std::size_t objectVoxels = 0;
    for (std::size_t i = 0; i < object.size(); ++i)
    {
        const double v = (*values)[i];
        // NaN fails both comparisons and becomes background, whereas v != 0.0 would make it
        // object. Negative values count as object.
        object[i] = (v > 0.0 || v < 0.0) ? 1 : 0;
        objectVoxels += object[i];
    }
    // Each pass below needs at least one feature voxel; without one the transform returns infinity
    // everywhere.
    if (objectVoxels == 0 || objectVoxels == object.size())
    {
        Log::error(distanceTransformLogCategory, which + (objectVoxels == 0 ? " holds no object voxel" : " holds no background voxel"));
        return nullptr;
    }

    const Eigen::Vector3i dims = d.dimensions();
    ImageDescriptor outDescriptor(PixelType::Float, dims, 1);
    outDescriptor.setSpacing(d.spacing, d.isMetric);
    auto out = std::make_shared<TypedImage<float>>(outDescriptor);
    float* signedMm = out->pointer();
    // Centre distances less half the finest spacing: voxels on either side of the boundary
    // along the finest axis read ±half a voxel, so the zero level lies half way between them.
    const double halfVoxel = 0.5 * d.spacing.minCoeff();
    // The two passes write disjoint voxels, background first and object second, so each voxel is
    // set exactly once. At 1 mm spacing the row 0 0 1 1 reads 1.5, 0.5 after the first pass and
    // -0.5, -1.5 in its object half after the second.
    for (const bool inside : {false, true})
    {
        // Features: the object when measuring from outside, the background from inside.
        std::vector<unsigned char> features(object.size());
        for (std::size_t i = 0; i < object.size(); ++i)
            features[i] = object[i] != inside;
        const std::vector<double> squared = squaredEuclideanDistanceTransform(features, dims, d.spacing);
        for (std::size_t i = 0; i < object.size(); ++i)
            if (bool(object[i]) == inside)
            {
                // A measured voxel is never a feature of its own pass, so its distance is at least
                // the finest spacing and stays positive after the subtraction.
                const double distance = std::sqrt(squared[i]) - halfVoxel;
                signedMm[i] = float(inside ? -distance : distance);
            }
    }
    return std::make_unique<SharedImage>(std::move(out), image.matrix());
}
}    // namespace

DistanceTransformAlgorithm::DistanceTransformAlgorithm(SharedImageSet& segmentation)
    : m_segmentation(segmentation)
{
}

DistanceTransformAlgorithm::~DistanceTransformAlgorithm() = default;

void DistanceTransformAlgorithm::compute()
{
    // Clearing the result and assuming failure first lets every early return below leave no stale
    // output and the status Error.
    m_output.reset();
    setStatus(Error);
    if (distanceMode.value() != DistanceMode::SignedMillimetres)
    {
        Log::error(distanceTransformLogCategory, "Unsupported distance mode " + std::to_string(int(distanceMode.value())));
        return;
    }
    if (objectDefinition.value() != ObjectDefinition::NonZero)
    {
        Log::error(distanceTransformLogCategory, "Unsupported object definition " + std::to_string(int(objectDefinition.value())));
        return;
    }
    if (m_segmentation.size() == 0)
    {
        Log::error(distanceTransformLogCategory, "The segmentation holds no image");
        return;
    }
    auto output = std::make_unique<SharedImageSet>();
    for (int i = 0; i < m_segmentation.size(); ++i)
    {
        std::unique_ptr<SharedImage> distance = signedDistance(*m_segmentation.get(i), i);
        if (!distance)
            return;
        output->add(std::move(distance));
    }
    m_output = std::move(output);
    setStatus(Success);
}

OwningDataList DistanceTransformAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
