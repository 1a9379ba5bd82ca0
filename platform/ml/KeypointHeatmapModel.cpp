/*
 * Computes Gaussian heat-maps directly from given keypoint positions. create() checks the model
 * description and builds the model with its sigma; predict() then pairs each input image with the
 * keypoint entry of the same index and lets heatmaps() fill one image per pair. Input that does
 * not fit gives an empty DataItem, not an exception.
 */
#include "platform/ml/KeypointHeatmapModel.h"

#include "platform/algorithms/WorthThreads.h"
#include "platform/core/Properties.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointSet.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Revududu::ML
{
namespace
{
constexpr double defaultSigma = 2.0;

std::shared_ptr<SharedImage> heatmaps(const SharedImage& image, const KeypointSet::Keypoints& keypoints, double sigma)
{
    const ImageDescriptorWorld grid = image.descriptorWorld();
    ImageDescriptor layout(PixelType::Float, grid.dimensions(), int(keypoints.size()));
    layout.setSpacing(grid.spacing, grid.isMetric);
    auto out = std::make_shared<TypedImage<float>>(layout);
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    const std::size_t channels = keypoints.size();
    // The factor -1 / 2σ² is computed once: for σ = 2 mm it is -0.125, so a voxel 4 mm away gets
    // exp(-0.125 * 16) ≈ 0.135.
    const double scale = -0.5 / (sigma * sigma);
#pragma omp parallel for schedule(static) if (worthThreads(layout.numberOfElements()))
    for (int z = 0; z < layout.slices; ++z)
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
            {
                // Distances are taken in world space, so uneven spacing and the image's pose are
                // accounted for.
                const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
                const std::size_t voxel = (std::size_t(z) * std::size_t(layout.height) + std::size_t(y)) *
                                              std::size_t(layout.width) + std::size_t(x);
                for (std::size_t k = 0; k < channels; ++k)
                {
                    // Starting at infinity makes a keypoint without positions come out as
                    // exp(-infinity) = 0. Comparing squared distances avoids a root, and the
                    // exponent needs the square anyway.
                    double nearest = std::numeric_limits<double>::infinity();
                    for (const Eigen::Vector3d& position : keypoints[k])
                        nearest = std::min(nearest, (p - position).squaredNorm());
                    out->pointer()[voxel * channels + k] = float(std::exp(scale * nearest));
                }
            }
    return std::make_shared<SharedImage>(std::move(out), image.matrix());
}
}    // namespace

KeypointHeatmapModel::KeypointHeatmapModel(double sigma)
    : m_sigma(sigma)
{
}

std::unique_ptr<MachineLearningModel> KeypointHeatmapModel::create(const std::string& path,
                                                                   const Properties& description, int predictionOutput)
{
    std::string kind;
    // Tested before sigma, so a description of another kind gives null and never the exception
    // below.
    if (!description.param("kind", kind) || kind != "keypointHeatmap" || predictionOutput != 1)
        return nullptr;
    double sigma = defaultSigma;
    // hasParam() separates a missing sigma, which keeps the default, from one that is present but
    // unreadable, zero, negative or not finite, which throws.
    if (description.hasParam("sigma") && !(description.param("sigma", sigma) && sigma > 0.0 && std::isfinite(sigma)))
        throw std::runtime_error("Model file '" + path + "' has a \"sigma\" that is not a positive number");
    return std::make_unique<KeypointHeatmapModel>(sigma);
}

DataItem KeypointHeatmapModel::predict(const DataItem& input)
{
    const auto* images = dynamic_cast<const SISBasedElement*>(input.get("Input"));
    const auto* keypoints = dynamic_cast<const KeypointSet*>(input.get("keypoints"));
    const std::shared_ptr<SharedImageSet> set = images ? images->sis() : nullptr;
    // The checks run left to right: the null tests must precede the calls on `set` and
    // `keypoints`. Equal sizes are what make indexing the batch by image number valid below.
    if (!set || set->size() == 0 || !keypoints || keypoints->batch().size() != std::size_t(set->size()))
        return {};
    auto prediction = std::make_shared<SharedImageSet>();
    for (int i = 0; i < set->size(); ++i)
    {
        const KeypointSet::Keypoints& entry = keypoints->batch()[std::size_t(i)];
        // The channel count is the number of keypoints, so an empty entry would ask for an image
        // of 0 channels. One such entry discards the maps already made for earlier images.
        if (entry.empty())
            return {};
        prediction->add(heatmaps(*set->get(i), entry, m_sigma));
    }
    DataItem output;
    output.set("Prediction", std::make_shared<ImageElement>(std::move(prediction)));
    return output;
}
}    // namespace Revududu::ML
