#include "model/ApplyStructureDeformation.h"

namespace Revududu
{
namespace
{
void reexpress(AnatomicalStructureDeformation::PointwiseDeformations& parts, const ScaledIso3& frame,
               const Eigen::Matrix3d& linear)
{
    for (auto& [key, part] : parts)
    {
        part.linearPart = part.linearPart.conjugate(frame);
        if (part.displacements)
            for (Eigen::Vector3d& d : *part.displacements)
                d = linear * d;
    }
}
}    // namespace

bool applyDeformation(const AnatomicalStructureDeformation& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructureDeformation& out)
{
    const ScaledIso3 frame = transform * deformation.globalPart;
    // A similarity without a centre is a pure translation: it turns no vector.
    const Eigen::Matrix3d linear = frame.center ? Eigen::Matrix3d(frame.scale * frame.rotation)
                                                : Eigen::Matrix3d::Identity();

    out.globalPart = source.globalPart.conjugate(frame);
    if (&out != &source)
    {
        out.meshDeformations = source.meshDeformations;
        out.pointCloudDeformations = source.pointCloudDeformations;
        out.graphDeformations = source.graphDeformations;
        out.splineDeformations = source.splineDeformations;
        out.keypointDisplacements = source.keypointDisplacements;
    }

    for (auto* parts : {&out.meshDeformations, &out.pointCloudDeformations, &out.graphDeformations,
                        &out.splineDeformations})
        reexpress(*parts, frame, linear);
    for (auto& [key, entry] : out.keypointDisplacements)
    {
        auto& [position, displacement] = entry;
        const Eigen::Vector3d moved = frame * position;
        displacement = frame * Eigen::Vector3d(position + displacement) - moved;
        position = moved;
    }
    return true;
}
}    // namespace Revududu
