/*
 * Holds a deformation as a shared linearPart and, by structure identifier, an entry whose
 * globalPart is multiplied to its right. A structure without an entry thus follows linearPart
 * alone, which is why clean can drop near-identity entries. merge and moveScaleToChildren rewrite
 * globalPart to preserve the product linearPart * globalPart.
 */
#include "deformation/ASCDeformation.h"

#include "model/AnatomicalStructureCollection.h"

#include <Eigen/Core>

#include <algorithm>

namespace Revududu
{
namespace
{
const Eigen::Matrix4d identity4 = Eigen::Matrix4d::Identity();
}    // namespace

ASCDeformation::ASCDeformation(const ScaledIso3& linearPart)
    : linearPart(linearPart)
{
}

void ASCDeformation::setLinearPartIdentity()
{
    // The entries stay as they are, so their products with linearPart change.
    linearPart = ScaledIso3();
}

void ASCDeformation::clean(double tolerance)
{
    // Entries are cleaned first, so the test below sees their cleaned state.
    for (auto& [identifier, deformation] : structureDeformations)
        deformation.clean(tolerance);
    // Relative to the matrix's size, capped at the identity's squared norm 4, so that a tiny
    // matrix is not taken for the identity.
    const double squaredTolerance = tolerance * tolerance;
    std::erase_if(structureDeformations, [&](const auto& entry) {
        const AnatomicalStructureDeformation& deformation = entry.second;
        if (!deformation.isLinear())
            return false;
        const Eigen::Matrix4d m = deformation.globalPart.toMatrix();
        // At the identity, tolerance 0.001 allows a squared distance of 4e-6, a distance of 0.002.
        return (m - identity4).squaredNorm() <= squaredTolerance * std::min(m.squaredNorm(), 4.0);
    });
}

void ASCDeformation::merge(ASCDeformation other)
{
    // With L here and O in other, an entry g becomes L⁻¹·O·g, so L times it gives O·g again.
    const ScaledIso3 relative = linearPart.inverse() * other.linearPart;
    for (auto& [identifier, deformation] : other.structureDeformations)
    {
        deformation.globalPart = relative * deformation.globalPart;
        // On a shared identifier the entry of other replaces ours.
        structureDeformations.insert_or_assign(identifier, std::move(deformation));
    }
}

void ASCDeformation::moveScaleToChildren(const AnatomicalStructureCollection* collection)
{
    // Without entries the scale would have nowhere to go, so each structure first gets an identity
    // one.
    if (collection && structureDeformations.empty())
        for (const AnatomicalStructure* structure : collection->anatomicalStructures())
            structureDeformations.try_emplace(structure->identifier(), ScaledIso3());

    const ScaledIso3 old = linearPart;
    linearPart.scale = 1.0;
    const ScaledIso3 moved = linearPart.inverse() * old;
    for (auto& [identifier, deformation] : structureDeformations)
        deformation.globalPart = moved * deformation.globalPart;
}

bool ASCDeformation::isEqualToLinearPart(double tolerance) const
{
    // Every entry is looked at, also after the answer is known.
    bool equal = true;
    for (const auto& [identifier, deformation] : structureDeformations)
    {
        const double distance = (deformation.globalPart.toMatrix() - identity4).norm();
        // The negated comparison also makes a NaN distance count as unequal.
        if (!deformation.isLinear() || !(distance < tolerance))
            equal = false;
    }
    return equal;
}

ASCDeformation ASCDeformation::clone() const
{
    ASCDeformation copy(linearPart);
    for (const auto& [identifier, deformation] : structureDeformations)
        copy.structureDeformations.emplace_hint(copy.structureDeformations.end(), identifier, deformation.clone());
    return copy;
}
}    // namespace Revududu
