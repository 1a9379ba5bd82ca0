// The DISA and the parametric paths of the refinement: each moves the moving crop copy (and,
// through the pose link, its descriptor copy) onto the fixed side.
#include "registration/refine/ASImageBasedRefine.h"
#include "registration/refine/ASImageBasedRefineRun.h"
#include "registration/refine/FitAffineToDisplacementField.h"

#include "imagemath/FieldGridWeight.h"
#include "platform/algorithms/DemonsImageRegistration.h"
#include "platform/algorithms/ImageRegistration.h"
#include "platform/algorithms/ParametricImageRegistration.h"
#include "platform/algorithms/SimilarityMeasureFactory.h"
#include "platform/core/Properties.h"
#include "platform/image/GlDenseDeformation.h"
#include "processing/MaskAnatomicalStructure.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
/// Voxels the DISA field grid reaches beyond the fixed descriptor on each side.
constexpr int fieldBorder = 5;

/// The integer part of log2 of the shortest axis (at least 2 voxels).
int octaves(const SharedImage& image)
{
    const int shortest = image.descriptor().dimensions().minCoeff();
    return int(std::floor(std::log2(double(std::max(shortest, 2)))));
}

int measureCode(ASImageBasedRefine::AlignmentMethod mode)
{
    switch (mode)
    {
    case ASImageBasedRefine::LNCC: return SimilarityMeasureFactory::LNCC;
    case ASImageBasedRefine::LC2: return SimilarityMeasureFactory::LC2;
    default: return SimilarityMeasureFactory::NCC;
    }
}
}    // namespace

bool ASImageBasedRefine::registerDescriptorsAffinely(Run& run) const
{
    if (!run.fixedDescriptor || !run.movingDescriptor || run.fixedDescriptor->size() == 0 ||
        run.movingDescriptor->size() == 0)
        return false;
    DemonsImageRegistration demons(run.movingDescriptor.get(), run.fixedDescriptor.get(), true);

    // The field reaches a little beyond the fixed descriptor, so that the moving descriptor
    // may be pulled in from outside it.
    ImageDescriptorWorld grid = run.fixedDescriptor->get(0)->descriptorWorld();
    grid.pixelType = PixelType::Float;
    grid.setDimensions(grid.dimensions() + Eigen::Vector3i::Constant(2 * fieldBorder), 3);
    auto field = std::make_shared<GlDenseDeformation>(grid);
    field->displacementField().setMatrixToWorld(grid.matrixToWorld);
    run.fixedDescriptor->setDeformation(field, -1);

    // Three pyramid levels only when both descriptors have at least 64 voxels along each axis.
    const int levels =
        std::min(octaves(*run.fixedDescriptor->get(0)), octaves(*run.movingDescriptor->get(0))) > 5 ? 3 : 2;
    demons.setWeightImage(run.movingWeight->getShared(0));
    demons.intensityNormalisation.setValue(DemonsImageRegistration::IntensityNormalisation::None);
    demons.iterationsPerLevel.setValue(10);
    demons.diffeomorphicUpdate.setValue(false);
    demons.borderRule.setValue(DemonsImageRegistration::BorderRule::ZeroAtBorder);
    Properties settings;
    settings.setParam("numLevels", levels);
    demons.configure(&settings);
    demons.forceMode.setValue(DemonsForce::Symmetric);
    demons.setProgress(progress);
    demons.compute();
    if (demons.status() != Algorithm::Success || !demons.deformation())
        return false;

    SharedImage& displacement = demons.deformation()->displacementField();
    const std::unique_ptr<SharedImage> weight = ImageMath::fieldGridWeight(*run.movingWeight->get(0), displacement);
    const std::optional<Eigen::Matrix4d> affine = detail::fitAffineToDisplacementField(displacement, *weight);
    if (!affine)
        return false;
    run.movingCrop->setMatrixToWorld(*affine * run.movingCrop->matrixToWorld());
    return true;
}

bool ASImageBasedRefine::registerCropsParametrically(Run& run) const
{
    using AnatomicalStructureProcessing::MaskAnatomicalStructure;
    ImageRegistration registration(run.fixedCrop.get(), run.movingCrop.get(), ImageRegistration::Parametric, true);
    registration.setProgress(progress);
    MaskAnatomicalStructure::mask(*run.fixedCrop, run.fixed, fixedMaskThreshold.value(), MaskAnatomicalStructure::Intensity);
    ParametricImageRegistration& parametric = registration.parametric();
    parametric.setAffine(!run.rigid);
    parametric.setSimilarityMeasure(measureCode(similarityMeasure.value()));
    if (run.movingWeight)
        parametric.setWeights(nullptr, run.movingWeight->getShared(-1));
    else if (run.fixedWeight)
        parametric.setWeights(run.fixedWeight->getShared(-1), nullptr);

    registration.compute();
    if (registration.status() != Algorithm::Success)
        return false;
    // The second run starts where the first ended, the mask made anew for the crop as it is.
    MaskAnatomicalStructure::mask(*run.fixedCrop, run.fixed, fixedMaskThreshold.value(), MaskAnatomicalStructure::Intensity);
    registration.compute();
    return registration.status() == Algorithm::Success;
}
}    // namespace Revududu
