/*
 * Pairs the point clouds of two collections by structure identifier and cloud key, runs them
 * through the ICP engine and turns the movement into a collection deformation. The engine works on
 * plain copies of the points, not on the collection, so the transforms are fitted afterwards from
 * the copies before and after the run. Entry i of the fixed sets, the moving sets, the saved copy
 * and the weights must belong to the same pair throughout.
 */
#include "registration/PointCloudICP.h"

#include "registration/ConfigureAndRunICP.h"
#include "registration/FitDeformation.h"

#include "deformation/ApplyCollectionDeformation.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

#include <map>

namespace Revududu::ASCRegistrationMethods
{
namespace
{
using RivizedPlugin::ContentType;

// The cloud's points in world coordinates, where the deformation fitted afterwards reads them.
std::vector<Eigen::Vector3d> worldPoints(const PointCloud& cloud)
{
    const Eigen::Matrix4d toWorld = cloud.matrixToWorld();
    std::vector<Eigen::Vector3d> points;
    points.reserve(cloud.points().size());
    // head<3>() drops the fourth coordinate without dividing by it, which is right for an affine
    // matrix, where it stays 1.
    for (const Eigen::Vector3d& p : cloud.points())
        points.push_back((toWorld * p.homogeneous()).head<3>());
    return points;
}

// Null when the key is absent or its entry holds no value. The caller does not own the cloud.
const PointCloud* cloudUnder(const AnatomicalStructure& structure, const std::string& key)
{
    if (!structure.pointClouds().has(key) || !structure.pointClouds()[key].valid())
        return nullptr;
    return structure.pointClouds()[key].value().get();
}
}    // namespace

PointCloudICP::PointCloudICP()
{
    deformationModel.setAttribute("values", ICPUtils::deformationModelValues);
    correspondenceDirection.setAttribute("values", ICPUtils::correspondenceDirectionValues);
}

PointCloudICP::~PointCloudICP() = default;

bool PointCloudICP::computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving)
{
    std::map<std::string, const AnatomicalStructure*> movingByIdentifier;
    for (const AnatomicalStructure* structure : std::as_const(moving).anatomicalStructures())
        movingByIdentifier.emplace(structure->identifier(), structure);

    std::vector<ICPUtils::PointsWithMetadata> fixedSets;
    std::vector<ICPUtils::PointsWithMetadata> movingSets;
    // The loop runs over the fixed structures, so two of them with one identifier both pair with
    // the same moving structure, whose clouds then enter movingSets twice.
    for (const AnatomicalStructure* f : std::as_const(fixed).anatomicalStructures())
    {
        const std::string identifier = f->identifier();
        const auto found = movingByIdentifier.find(identifier);
        if (found == movingByIdentifier.end())
            continue;
        const AnatomicalStructure& m = *found->second;
        if (!ICPUtils::contributesToRegistration(m))
            continue;
        for (const auto& entry : f->pointClouds())
        {
            const std::string& key = entry.first;
            const PointCloud* fixedCloud = cloudUnder(*f, key);
            const PointCloud* movingCloud = cloudUnder(m, key);
            if (fixedCloud && movingCloud)
            {
                // Both lists grow in the same step; this keeps their indices aligned. A cloud that
                // only the moving structure has is passed over without a message, as only fixed
                // keys are visited.
                fixedSets.emplace_back(ContentType::PointClouds, identifier, key, worldPoints(*fixedCloud));
                movingSets.emplace_back(ContentType::PointClouds, m.identifier(), key, worldPoints(*movingCloud));
            }
            else if (fixedCloud)
                Log::warning("", "No matching moving pointcloud for identifier '" + identifier + "', key '" + key + "'");
        }
    }
    Log::log(Log::Info, "", "Found " + std::to_string(fixedSets.size()) + " fixed and " + std::to_string(movingSets.size()) +
                       " moving point sets for ICP registration.");
    if (fixedSets.empty() || movingSets.empty())
    {
        Log::error("", "No point clouds found for ICP registration. Make sure to run ExtractPointClouds first.");
        return false;
    }

    const int pairs = int(fixedSets.size());
    // Must be copied before the engine runs, because the engine moves the points of movingSets in
    // place.
    const std::vector<ICPUtils::PointsWithMetadata> before = movingSets;
    // Only exactly 1.0 selects the single common transform; 0.99 already gives every pair a
    // transform of its own.
    const bool global = minObjectInterdependence.value() == 1.0;
    configureAndRunICP(deformationModel.value(), !global, fixedSets, movingSets, pairs, maxIterations.value(),
                       correspondenceDirection.value(), std::vector<double>(std::size_t(pairs), 1.0),
                       minObjectInterdependence.value());

    // The transforms the engine applied, recovered from the points before and after.
    std::vector<std::vector<double>> weights;
    // One weight per point, all equal: a set of 200 points gets 200 times 1.0.
    for (const ICPUtils::PointsWithMetadata& set : before)
        weights.emplace_back(set.points.size(), 1.0);
    // The order sets the direction of the fit, from the old positions to the new ones.
    const ICPUtils::PairedPointsWithMetadataVector paired(before, movingSets, weights);
    if (global)
    {
        // A full affine fit can reproduce the movement of any of the deformation models, so it
        // need not follow the chosen one. Robust weighting is off because each point is matched
        // with itself after the move, which leaves no wrong correspondences to weigh down.
        AffineLinearFit<ICPUtils::DeformationModel::FullAffine> fit(pairs);
        fit.robust = false;
        ASCDeformation deformation = ICPUtils::fitDeformation(fit, moving, paired);
        deformation.clean(1e-6);
        applyDeformation(moving, deformation, moving);
    }
    else
    {
        PerObjectAffineLinearFit<ICPUtils::DeformationModel::FullAffine> fit(pairs);
        fit.robust.setValue(false);
        // The influence between pairs has already acted during the ICP run. Here each matrix must
        // describe its own pair alone: with three pairs, the fit of the middle one sees the
        // weights 0, 1, 0.
        fit.outsideInfluence.setValue(0.0);
        const ASCDeformation deformation = ICPUtils::fitDeformation(fit, moving, paired);
        applyDeformation(moving, deformation, moving);
    }
    return true;
}
}    // namespace Revududu::ASCRegistrationMethods
