#include "registration/ASCRegistration.h"

#include "deformation/ApplyASCDeformation.h"
#include "imagemath/BlendedWarping.h"
#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/MemoryBudget.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>

namespace Revududu
{
namespace
{
const char* const logCategory = "RivizedPlugin.ASCRegistration";
/// How far (mm) each structure's weight grid reaches beyond its meshes: a weight of 8 at the
/// surface falls to the background weight 22 mm away, so the grid covers where it dominates.
constexpr double weightGridMargin = 10.0;

std::string skipped(const std::string& identifier, const char* reason)
{
    return "Skipping image deformation of structure '" + identifier + "' from blending: " + reason;
}

/// The Shepard weights of the structures whose image deformation is blended, by identifier.
using WeightImages = std::map<std::string, std::unique_ptr<SharedImage>>;

/// W's layout: the field's grid and placement with a single channel.
ImageDescriptorWorld weightSumLayout(const SharedImage& field)
{
    ImageDescriptorWorld layout = field.descriptorWorld();
    layout.setDimensions(layout.dimensions(), 1);
    return layout;
}
}    // namespace

std::optional<std::string> ASCRegistration::oversizedWeightGrid() const
{
    if (!m_initialMovingImage || !imageDeformationBlending.value().performBlending.value())
        return std::nullopt;
    const double spacing = deformationFieldResolution.value();
    for (const AnatomicalStructure* structure : std::as_const(m_fixed).anatomicalStructures())
    {
        const std::optional<ImageDescriptorWorld> grid = RivizedPluginUtils::boundingImageDescriptorWorld(
            *structure, spacing, weightGridMargin, std::nullopt, {RivizedPlugin::ContentType::Meshes});
        if (!grid)
            continue;
        // The distance image, which becomes the weight image, of single floats.
        if (std::optional<std::string> refusal =
                MemoryBudget::gridRefusal(fmt::format("\"deformationFieldResolution\" {} mm", spacing),
                                          "a blending weight grid for structure " + structure->identifier(),
                                          grid->dimensions().cast<double>(), 4.0))
            return refusal;
    }
    return std::nullopt;
}

bool ASCRegistration::deformMoving()
{
    if (!m_imageDeformer || !m_initialMoving || !m_initialMovingImage || !m_movingImage || !m_resultDeformation)
    {
        Log::logLazily(Log::Error, logCategory, [] { return "Algorithm is in invalid state"; });
        return false;
    }
    const ASCDeformation& result = *m_resultDeformation;

    // The background field. When the applier fails (it says why), the image would be blended
    // over a zero background while the collection follows the whole result: the run fails.
    const Eigen::Matrix4d initialPose = m_initialMovingImage->matrixToWorld();
    if (m_imageDeformer->applyDeformation(*m_movingImage, *m_initialMoving, result, &m_fixed, false, &initialPose) != 0)
        return false;

    // A purely linear result leaves the set without a field: an empty one takes the blend.
    std::shared_ptr<GlDenseDeformation> deformation =
        std::dynamic_pointer_cast<GlDenseDeformation>(m_movingImage->deformation(-1));
    if (!deformation)
    {
        SharedImage* image = m_movingImage->get(-1);
        if (image)
            deformation = m_imageDeformer->createEmptyDeformation(*image, nullptr);
        if (deformation)
            m_movingImage->setDeformation(deformation, -1);
    }
    if (!deformation)
    {
        Log::logLazily(Log::Error, logCategory, [] { return "Algorithm did not correctly create deformation"; });
        return false;
    }

    SharedImage& field = deformation->displacementField();
    const ImageDeformationBlendingParameters& blending = imageDeformationBlending.value();
    if (!blending.performBlending.value())
        return true;
    // A background weight that is not a positive number lets W reach 0 or ∞ and the field turn
    // to NaN; the background field then stands alone, as without blending.
    const double power = blending.power.value();
    const double bgDistance = blending.bgDistance.value();
    const double backgroundWeight = 1.0 / std::pow(bgDistance, power);
    if (!(bgDistance > 0.0) || !std::isfinite(backgroundWeight) || !(backgroundWeight > 0.0))
    {
        Log::logLazily(Log::Warning, logCategory, [&] {
            return fmt::format("The background distance {} mm of the image deformation blending gives no usable "
                               "background weight (with power {}); only the background (mesh/keypoint-based) "
                               "deformation will be applied.",
                               bgDistance, power);
        });
        return true;
    }
    const std::unique_ptr<SharedImage> background = field.clone();

    // Made zero-filled: W := 0 needs no pass of its own.
    SharedImage weightSum(weightSumLayout(field));
    WeightImages weights;
    int withImageDeformation = 0;
    for (const auto& entry : result.structureDeformations)
    {
        const std::string& identifier = entry.first;
        if (!entry.second.denseDeformation)
            continue;
        ++withImageDeformation;
        const AnatomicalStructure* structure = std::as_const(m_fixed).anatomicalStructureByIdentifier(identifier);
        if (!structure || structure->meshes().empty())
        {
            Log::logLazily(Log::Warning, logCategory, [&] {
                return skipped(identifier, "no meshes on the fixed structure to derive a Shepard weight from.");
            });
            continue;
        }
        const std::optional<ImageDescriptorWorld> grid = RivizedPluginUtils::boundingImageDescriptorWorld(
            *structure, deformationFieldResolution.value(), weightGridMargin, std::nullopt,
            {RivizedPlugin::ContentType::Meshes});
        if (!grid)
        {
            Log::logLazily(Log::Error, logCategory,
                           [&] { return skipped(identifier, "failed to compute a bounding image descriptor."); });
            continue;
        }
        std::unique_ptr<SharedImage> weight = RivizedPluginUtils::distanceImage(*structure, *grid);
        if (!weight)
        {
            Log::logLazily(Log::Error, logCategory,
                           [&] { return skipped(identifier, "failed to compute a distance image."); });
            continue;
        }
        ImageMath::turnDistanceIntoWeight(*weight, blending.weightMargin.value(), power);
        ImageMath::addWeight(weightSum, *weight);
        weights.emplace(identifier, std::move(weight));
    }
    if (withImageDeformation >= 1 && weights.empty())
        Log::logLazily(Log::Warning, logCategory, [&] {
            return fmt::format("None of the {} structure(s) with an image deformation could be blended into the moving "
                               "image; only the background (mesh/keypoint-based) deformation will be applied.",
                               withImageDeformation);
        });
    ImageMath::addBackgroundWeight(weightSum, backgroundWeight);

    {
        ImageMath::Array<SharedImage> blended(field);
        blended = ImageMath::Scalar<double>(0.0);
    }
    const ScaledIso3& common = result.linearPart;
    for (const auto& [identifier, weight] : weights)
    {
        const AnatomicalStructureDeformation& structureDeformation = result.structureDeformations.at(identifier);
        const std::shared_ptr<ImageMath::ExprBase> share = ImageMath::normalisedWeight(*weight, weightSum);
        structureDeformation.denseDeformation->applyDeformation(field, common * structureDeformation.globalPart, common,
                                                                share.get());
    }
    ImageMath::addBackgroundDisplacement(field, *background, weightSum, backgroundWeight);
    return true;
}
}    // namespace Revududu
