// The dense path of the refinement: the moving descriptors, moved by the initial global part and
// deformed by its non-linear parts, registered onto the fixed descriptors by demons; the field
// becomes the dense part of the result.
#include "registration/refine/ASImageBasedRefine.h"
#include "registration/refine/ASImageBasedRefineRun.h"

#include "deformation/ApplyASCDeformation.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureDenseDeformation.h"
#include "platform/algorithms/DemonsImageRegistration.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/image/GlDenseDeformation.h"

namespace Revududu
{
std::optional<AnatomicalStructureDeformation> ASImageBasedRefine::registerDescriptorsDensely(Run& run) const
{
    // Without descriptors on both sides or a fixed weight there is nothing to register.
    if (!run.fixedDescriptor || !run.denseMovingDescriptor || !run.fixedWeight || run.fixedDescriptor->size() == 0)
        return std::nullopt;
    const ImageDescriptorWorld grid = run.fixedDescriptor->get(-1)->descriptorWorld();
    const ScaledIso3 g = run.g;
    run.d.globalPart = ScaledIso3();

    {
        ApplyASCDeformation applier;
        applier.targetDescriptor = grid;
        if (applier.applyDeformationSingleAS(*run.denseMovingDescriptor, run.moving, g, run.d, nullptr, false, nullptr) != 0)
        {
            Log::logLazily(Log::Error, "RivizedPlugin.ASImageBasedRefine", [&] {
                return "Failed to apply current deformation for refinement of " + run.fixed.identifier();
            });
            return std::nullopt;
        }
    }
    if (!run.denseMovingDescriptor->deformation(-1))
    {
        auto field = std::make_shared<GlDenseDeformation>(grid);
        field->displacementField().setMatrixToWorld(grid.matrixToWorld);
        run.denseMovingDescriptor->setDeformation(field, -1);
    }

    DemonsImageRegistration demons(run.fixedDescriptor.get(), run.denseMovingDescriptor.get(), true);
    demons.setProgress(progress);
    Properties settings;
    if (numResolutionLevels.value())
        settings.setParam("numLevels", *numResolutionLevels.value());
    settings.setParam("minLevel", 1);
    demons.borderRule.setValue(DemonsImageRegistration::BorderRule::ZeroAtBorder);
    demons.regularisation.setValue(DemonsImageRegistration::Regularisation::SmoothUpdateAndField);
    demons.alpha.setValue(alpha.value().value_or(similarityMeasure.value() == DISA_DEMONS ? 1.0 : 2.0));
    demons.configure(&settings);
    demons.setWeightImage(run.fixedWeight->getShared(-1));

    // Every descriptor image counts, except a distance channel when distances are not to be
    // matched.
    std::vector<double> weights(std::size_t(run.fixedDescriptor->size()), 1.0);
    if (!useDistanceVolumesAsTargetChannel.value() && run.fixedDescriptorHasDistanceChannel)
        weights.back() = 0.0;
    demons.imageWeights.setValue(weights);
    demons.compute();
    if (demons.status() != Algorithm::Success)
        return std::nullopt;

    AnatomicalStructureDenseDeformation dense(
        ScaledIso3(), nullptr, std::dynamic_pointer_cast<GlDenseDeformation>(run.denseMovingDescriptor->deformation(-1)));
    dense.inplacePullbackAsVectorField(g);
    return AnatomicalStructureDeformation::create(std::move(dense), run.moving, run.rigid);
}
}    // namespace Revududu
