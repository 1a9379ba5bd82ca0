#include "model/AnatomicalStructureDeformation.h"

namespace Revududu
{
AnatomicalStructureDeformation::AnatomicalStructureDeformation(const ScaledIso3& globalPart)
    : globalPart(globalPart)
{
}

AnatomicalStructureDeformation AnatomicalStructureDeformation::clone() const
{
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
}    // namespace Revududu
