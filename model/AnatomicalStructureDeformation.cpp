/*
 * Maintains the parts of a structure deformation once they exist: copying them, moving a shared
 * similarity into the global part, dropping negligible entries and adding single objects. Since
 * the global part acts after all other parts, changing it means rewriting the others in the same
 * step, which is what the factoring does. Cleaning and the linearity test work together: only
 * erased entries let a deformation count as linear.
 */
#include "model/AnatomicalStructureDeformation.h"

#include "transforms/TransformFits.h"

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

template <class Map>
std::set<std::string> keysOf(const Map& map)
{
    std::set<std::string> keys;
    // The map is already sorted, so inserting at the end hint costs constant time per key.
    for (const auto& entry : map)
        keys.insert(keys.end(), entry.first);
    return keys;
}
}    // namespace

AnatomicalStructureDeformation::AnatomicalStructureDeformation(const ScaledIso3& globalPart)
    : globalPart(globalPart)
{
}

AnatomicalStructureDeformation AnatomicalStructureDeformation::clone() const
{
    // The copy constructor is deleted, so fields are copied one by one; a new field must be added
    // here or clones silently lose it.
    AnatomicalStructureDeformation copy(globalPart);
    copy.meshDeformations = meshDeformations;
    copy.pointCloudDeformations = pointCloudDeformations;
    copy.graphDeformations = graphDeformations;
    copy.splineDeformations = splineDeformations;
    if (denseDeformation)
        copy.denseDeformation.emplace(denseDeformation->clone());
    copy.keypointDisplacements = keypointDisplacements;
    return copy;
}

void AnatomicalStructureDeformation::factorOutCommonLinearPart(bool rigid)
{
    PointwiseDeformations* const parts[] = {&meshDeformations, &pointCloudDeformations, &graphDeformations,
                                            &splineDeformations};
    std::vector<ScaledIso3> collected;
    for (const PointwiseDeformations* map : parts)
        for (const auto& [key, part] : *map)
            collected.push_back(part.linearPart);
    // Keypoints count only when there is no pointwise part; the one similarity fitted from all
    // positions to their displaced positions is then the whole average.
    if (collected.empty() && !keypointDisplacements.empty())
    {
        std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pairs;
        pairs.reserve(keypointDisplacements.size());
        for (const auto& [key, entry] : keypointDisplacements)
            pairs.emplace_back(entry.first, entry.first + entry.second);
        collected.push_back(RivizedPluginUtils::fitScaledIso3(pairs, !rigid, true));
    }
    if (collected.empty())
        return;

    const ScaledIso3 common = averageScaledIso3(collected);
    const ScaledIso3 commonInverse = common.inverse();
    ScaledIso3 factored = globalPart * common;
    if (rigid)
        factored.scale = 1.0;

    // Without `rigid`, the new global part is G·C, and G·C·C⁻¹·L = G·L, so a part's overall
    // similarity is unchanged.
    for (PointwiseDeformations* map : parts)
        for (auto& [key, part] : *map)
            part.linearPart = commonInverse * part.linearPart;
    if (denseDeformation)
        denseDeformation->inplaceLeftMultiply(commonInverse);
    // Each keypoint keeps its landing point G(p + d) under the new global part N.
    const ScaledIso3 factoredInverse = factored.inverse();
    for (auto& [key, entry] : keypointDisplacements)
    {
        auto& [position, displacement] = entry;
        // With G the identity and C a shift of 5 along x, a keypoint at x = 1 with displacement 7
        // lands at 8; N⁻¹ takes 8 to 3, so the new displacement is 2, and N(1 + 2) is 8 again.
        displacement = factoredInverse * (globalPart * Eigen::Vector3d(position + displacement)) - position;
    }
    // Assigned last because the keypoint loop still needs the old global part.
    globalPart = factored;
}

void AnatomicalStructureDeformation::clean(double tolerance)
{
    for (PointwiseDeformations* map :
         {&meshDeformations, &pointCloudDeformations, &splineDeformations, &graphDeformations})
        std::erase_if(*map, [&](const auto& entry) {
            const AnatomicalStructurePointwiseDeformation& part = entry.second;
            // A part with displacements stays even if its matrix is the identity. The norm mixes
            // unitless entries with a translation in mm: an x scale off by 0.001 passes a
            // tolerance of 0.01, yet shifts a point at x = 500 by 0.5 mm.
            return !part.displacements &&
                   (part.linearPart.toMatrix() - Eigen::Matrix4d::Identity()).norm() < tolerance;
        });
    std::erase_if(keypointDisplacements, [&](const auto& entry) { return entry.second.second.norm() < tolerance; });
}

bool AnatomicalStructureDeformation::isLinear() const
{
    // Presence alone decides: an entry that moves nothing still makes this false until clean()
    // erases it.
    return meshDeformations.empty() && pointCloudDeformations.empty() && graphDeformations.empty() &&
           splineDeformations.empty() && keypointDisplacements.empty() && !denseDeformation;
}

void AnatomicalStructureDeformation::emplacePointwiseDeformation(const std::string& key, ContentType type,
                                                                 const std::vector<Eigen::Vector3d>& sourcePoints,
                                                                 const std::vector<Eigen::Vector3d>& targetPoints)
{
    PointwiseDeformations* map = nullptr;
    switch (type)
    {
        case ContentType::Meshes: map = &meshDeformations; break;
        case ContentType::PointClouds: map = &pointCloudDeformations; break;
        case ContentType::Graphs: map = &graphDeformations; break;
        case ContentType::Splines: map = &splineDeformations; break;
        case ContentType::Keypoints:
            if (sourcePoints.size() == 1 && targetPoints.size() == 1)
                keypointDisplacements.insert_or_assign(
                    key, KeypointDisplacement(sourcePoints[0], targetPoints[0] - sourcePoints[0]));
            return;
        default: return;
    }
    // The constructor takes the target points before the source points, the reverse of this
    // method's parameters.
    map->insert_or_assign(key, AnatomicalStructurePointwiseDeformation(targetPoints, sourcePoints, false));
}

AnatomicalStructureDeformation::DeformationKeys AnatomicalStructureDeformation::getDeformationKeys() const
{
    // The sets share one type, so the compiler will not notice if this order departs from the
    // field order of DeformationKeys.
    return {keysOf(meshDeformations), keysOf(pointCloudDeformations), keysOf(keypointDisplacements),
            keysOf(graphDeformations), keysOf(splineDeformations)};
}

AnatomicalStructureDeformation operator*(const ScaledIso3& transform, AnatomicalStructureDeformation&& deformation)
{
    AnatomicalStructureDeformation result(std::move(deformation));
    result.globalPart = transform * result.globalPart;
    return result;
}
}    // namespace Revududu
