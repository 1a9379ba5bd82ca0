#include "registration/ImageRegistration.h"

#include "registration/ICPUtils.h"

#include "imageutils/CenterOfMass.h"
#include "model/AnatomicalStructure.h"
#include "platform/algorithms/LinearImageRegistration.h"
#include "platform/core/Log.h"
#include "platform/core/ScopeGuard.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>

#include <cmath>
#include <string>
#include <vector>

namespace Revududu::AnatomicalStructureRegistrations
{
namespace
{
/// Gives every image of the set back its saved world-to-image matrix when it goes.
auto restoreOnExit(SharedImageSet& images, const std::vector<Eigen::Matrix4d>& saved)
{
    return Utils::ScopeGuard([&images, &saved] {
        for (int i = 0; i < images.size() && i < int(saved.size()); ++i)
            images.get(i)->setMatrixFromWorld(saved[std::size_t(i)]);
    });
}

/// The starting pose of the moving images: `initial`'s global part, else the shift of the
/// moving image's centre of mass onto the fixed one's; none when a centre has no meaning.
std::optional<ScaledIso3> preAlignment(const SharedImageSet& fixed, const SharedImageSet& moving,
                                       const AnatomicalStructureDeformation* initial)
{
    if (initial)
        return initial->globalPart;
    const auto [fixedCentre, fixedMass] = RivizedPluginUtils::centerOfMass(*fixed.get(0));
    const auto [movingCentre, movingMass] = RivizedPluginUtils::centerOfMass(*moving.get(0));
    // A fixed image of mass 0 has no centre: shifting onto it would make every pose NaN.
    if (movingMass == 0.0 || fixedMass == 0.0 || !fixedCentre.allFinite() || !movingCentre.allFinite())
        return std::nullopt;
    ScaledIso3 shift{std::optional<Eigen::Vector3d>(movingCentre)};
    shift.translation = fixedCentre - movingCentre;
    return shift;
}

/// Moves every image of the set by the similarity: its orientation turns by the rotation
/// (the scale is not applied to the voxel axes) and its origin goes where the similarity maps it.
void applyPreAlignment(SharedImageSet& images, const ScaledIso3& start)
{
    for (int i = 0; i < images.size(); ++i)
    {
        SharedImage& image = *images.get(i);
        const Eigen::Matrix4d toWorld = image.matrixFromWorld().inverse();
        Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
        moved.topLeftCorner<3, 3>() = start.rotation * toWorld.topLeftCorner<3, 3>();
        moved.topRightCorner<3, 1>() = start * Eigen::Vector3d(toWorld.topRightCorner<3, 1>());
        image.setMatrixToWorld(moved);
    }
}

/// The similarity that P's linear block and its action on `centre` describe; none when the
/// block collapses or mirrors, where neither scale nor rotation is defined.
std::optional<ScaledIso3> similarityOf(const Eigen::Matrix4d& motion, const Eigen::Vector3d& centre, bool rigid)
{
    const Eigen::Matrix3d block = motion.topLeftCorner<3, 3>();
    const double determinant = block.determinant();
    if (!(determinant > 0.0) || !motion.allFinite())
        return std::nullopt;
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(block, Eigen::ComputeFullU | Eigen::ComputeFullV);
    ScaledIso3 similarity{std::optional<Eigen::Vector3d>(centre)};
    similarity.scale = rigid ? 1.0 : std::pow(determinant, 1.0 / 3.0);
    // With a positive determinant U·Vᵀ is a proper rotation already.
    similarity.rotation = svd.matrixU() * svd.matrixV().transpose();
    similarity.translation = (motion * centre.homogeneous()).head<3>() - centre;
    return similarity;
}
}    // namespace

ImageRegistration::~ImageRegistration() = default;

bool ImageRegistration::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                    const AnatomicalStructureDeformation*) const
{
    for (const auto& [key, entry] : fixed.images())
        if (moving.images().has(key))
            return true;
    return false;
}

std::optional<AnatomicalStructureDeformation> ImageRegistration::computeRegistration(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
    const AnatomicalStructureDeformation* initial) const
{
    if (!canRegister(fixed, moving, rigid, initial))
        return std::nullopt;

    const Eigen::Vector3d centre =
        initial && initial->globalPart.center ? *initial->globalPart.center : Eigen::Vector3d::Zero();
    std::vector<ScaledIso3> similarities;
    for (auto& [key, movingEntry] : moving.images())
    {
        SharedImageSet* movingImages = movingEntry.value().get();
        if (!movingImages || movingImages->size() == 0)
        {
            Log::log(Log::Debug, "", "Skipping image with key " + key + " because moving image is empty");
            continue;
        }
        if (!fixed.images().has(key))
        {
            Log::log(Log::Debug, "", "Skipping image with key " + key + " because it is not in fixed image");
            continue;
        }
        SharedImageSet* fixedImages = fixed.images()[key].value().get();
        if (!fixedImages || fixedImages->size() == 0)
        {
            Log::log(Log::Debug, "", "Skipping image with key " + key + " because fixed image is empty");
            continue;
        }
        Log::log(Log::Debug, "", "Linear image registration of " + fixed.identifier());

        std::vector<Eigen::Matrix4d> saved;
        for (int i = 0; i < movingImages->size(); ++i)
            saved.push_back(movingImages->get(i)->matrixFromWorld());
        const auto restore = restoreOnExit(*movingImages, saved);

        if (const std::optional<ScaledIso3> start = preAlignment(*fixedImages, *movingImages, initial))
            applyPreAlignment(*movingImages, *start);

        std::optional<ScaledIso3> similarity;
        {
            LinearImageRegistration host(fixedImages, movingImages);
            host.setAffine(true);
            host.compute();
            // A failed run leaves the pre-alignment behind, which is no registration.
            if (host.status() != Algorithm::Success)
            {
                Log::log(Log::Debug, "", "Skipping image with key " + key + " because the image registration failed");
                continue;
            }
            const Eigen::Matrix4d motion = movingImages->get(0)->matrixFromWorld().inverse() * saved.front();
            similarity = similarityOf(motion, centre, rigid);
        }
        if (!similarity)
        {
            Log::log(Log::Debug, "", "Skipping image with key " + key + " because the registered pose is not a proper similarity");
            continue;
        }
        similarities.push_back(*similarity);
    }
    if (similarities.empty())
        return std::nullopt;
    return AnatomicalStructureDeformation(averageScaledIso3(similarities));
}
}    // namespace Revududu::AnatomicalStructureRegistrations
