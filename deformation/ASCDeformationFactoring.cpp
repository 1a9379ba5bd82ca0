/*
 * Splits a set of structure deformations into one shared similarity and what remains per
 * structure. Reference points and their images under each entry's global part are gathered first;
 * a similarity is then fitted to them or, with too few, averaged from the global parts. Its
 * inverse goes into the entries and the similarity itself into linearPart, so with compose the two
 * changes cancel.
 */
#include "deformation/ASCDeformation.h"

#include "model/AnatomicalStructureCollection.h"
#include "transforms/TransformFits.h"

#include <Eigen/Core>

#include <iterator>
#include <vector>

namespace Revududu
{
namespace
{
// Reference points X and where the entries' global parts carry them, Y (world, mm).
struct ReferencePoints
{
    std::vector<Eigen::Vector3d> x;
    std::vector<Eigen::Vector3d> y;

    void add(const Eigen::Vector3d& point, const Eigen::Vector3d& deformed)
    {
        x.push_back(point);
        y.push_back(deformed);
    }
};

// The points one entry contributes: the keypoints of its reference structure, else the centre
// of its global part, else the centres of its pointwise parts.
void addReferencePoints(const AnatomicalStructure& reference, const AnatomicalStructureDeformation& deformation,
                        ReferencePoints& points)
{
    const ScaledIso3& global = deformation.globalPart;
    // The points accumulate over the entries, so the fallback depends on whether this entry added
    // a keypoint, not on whether the list is empty.
    const std::size_t before = points.x.size();
    for (const auto& [key, entry] : reference.keypoints())
    {
        // A keypoint that never received a value has no position to fit.
        if (!entry.valid())
            continue;
        const Eigen::Vector3d& position = entry.value();
        const auto displacement = deformation.keypointDisplacements.find(key);
        // The displacement acts before the global part: position (1, 0, 0) with displacement (0,
        // 0, 2) is paired with global * (1, 0, 2).
        const Eigen::Vector3d moved = displacement == deformation.keypointDisplacements.end()
                                          ? position
                                          : Eigen::Vector3d(position + displacement->second.second);
        points.add(position, global * moved);
    }
    if (points.x.size() > before)
        return;
    if (global.center)
    {
        points.add(*global.center, global * *global.center);
        return;
    }
    for (const AnatomicalStructureDeformation::PointwiseDeformations* parts :
         {&deformation.meshDeformations, &deformation.pointCloudDeformations, &deformation.graphDeformations,
          &deformation.splineDeformations})
        for (const auto& [key, part] : *parts)
            if (const std::optional<Eigen::Vector3d>& center = part.linearPart.center)
                points.add(*center, global * Eigen::Vector3d(*center + part.linearPart.translation));
}
}    // namespace

void ASCDeformation::factorOutCommonLinearPart(bool compose, bool rigid, const AnatomicalStructureCollection* reference)
{
    if (structureDeformations.empty())
        return;
    // Has to run first: the reference points, the average and the removal test below are all taken
    // from globalPart as this call leaves it.
    for (auto& [identifier, deformation] : structureDeformations)
        deformation.factorOutCommonLinearPart(rigid);

    ReferencePoints points;
    if (reference)
        for (const auto& [identifier, deformation] : structureDeformations)
            if (const AnatomicalStructure* structure = reference->anatomicalStructureByIdentifier(identifier))
                addReferencePoints(*structure, deformation, points);

    ScaledIso3 common;
    // Counted over all entries together. One or two points leave a rotation undetermined, so two
    // structures that give one centre each go to the average.
    if (points.x.size() < 3)
    {
        std::vector<ScaledIso3> globalParts;
        globalParts.reserve(structureDeformations.size());
        for (const auto& [identifier, deformation] : structureDeformations)
            globalParts.push_back(deformation.globalPart);
        common = averageScaledIso3(globalParts);
        if (rigid)
            common.scale = 1.0;
    }
    else
    {
        common = RivizedPluginUtils::fitScaledIso3(points.x, points.y, !rigid, true);
    }

    const ScaledIso3 commonInverse = common.inverse();
    for (auto entry = structureDeformations.begin(); entry != structureDeformations.end();)
    {
        AnatomicalStructureDeformation& deformation = entry->second;
        deformation.globalPart = commonInverse * deformation.globalPart;
        // An entry that is not linear stays even when its global part is the identity, since
        // erasing it would lose its local deformation.
        const bool nearIdentity =
            deformation.isLinear() && (deformation.globalPart.toMatrix() - Eigen::Matrix4d::Identity()).norm() < 1e-4;
        entry = nearIdentity ? structureDeformations.erase(entry) : std::next(entry);
    }

    // Without compose the old linear part is dropped first, so the product below is C alone. C
    // stands on the right because it acts before linearPart: linearPart * C * (C⁻¹ * G) equals
    // linearPart * G.
    if (!compose)
        setLinearPartIdentity();
    linearPart = linearPart * common;
}
}    // namespace Revududu
