/*
 * Turns two run-time choices, the deformation model and whether each pair gets its own transform,
 * into a compile-time fit type and runs the ICP engine once with it. The run-time overload
 * switches on the model, its lambda branches on `perObject`, and the template configures the fit,
 * passes it to the engine, sets direction and iteration limit and computes. Nothing is returned;
 * callers read the outcome from `moving`.
 */
#include "registration/ConfigureAndRunICP.h"

#include "registration/ICPCore.h"

namespace Revududu::ASCRegistrationMethods
{
using ICPUtils::DeformationModel;

template <ICPUtils::DeformationModel Model, bool PerObject>
void configureAndRunICP(const std::vector<ICPUtils::PointsWithMetadata>& fixed,
                        std::vector<ICPUtils::PointsWithMetadata>& moving, int pairs, int maxIterations,
                        ICPUtils::CorrespondenceDirection direction, const std::vector<double>& perSetWeights,
                        double minObjectInterdependence)
{
    using Fit = std::conditional_t<PerObject, PerObjectAffineLinearFit<Model>, AffineLinearFit<Model>>;
    Fit fit(pairs);
    // The branch for the other fit type is discarded at compile time, so each fit needs only the
    // members named in its own branch. The shared fit has no use for `minObjectInterdependence`,
    // which is ignored there.
    if constexpr (PerObject)
    {
        fit.outsideInfluence.setValue(minObjectInterdependence);
        fit.weights.setValue(perSetWeights);
    }
    else
        fit.perSetWeights = perSetWeights;
    ICPCore<Fit> engine(fit, fixed, moving);
    engine.correspondenceDirection.setValue(direction);
    engine.maxIterations.setValue(double(maxIterations));
    engine.compute();
}

void configureAndRunICP(ICPUtils::DeformationModel model, bool perObject,
                        const std::vector<ICPUtils::PointsWithMetadata>& fixed,
                        std::vector<ICPUtils::PointsWithMetadata>& moving, int pairs, int maxIterations,
                        ICPUtils::CorrespondenceDirection direction, const std::vector<double>& perSetWeights,
                        double minObjectInterdependence)
{
    // The model appears in no argument, so it cannot be deduced; the cases below have to name it
    // through operator().
    auto run = [&]<DeformationModel Model>() {
        if (perObject)
            configureAndRunICP<Model, true>(fixed, moving, pairs, maxIterations, direction, perSetWeights,
                                            minObjectInterdependence);
        else
            configureAndRunICP<Model, false>(fixed, moving, pairs, maxIterations, direction, perSetWeights,
                                             minObjectInterdependence);
    };
    // Each case instantiates the per-object and the shared variant, ten engines for five models. A
    // new model needs its own case here, or a call with it returns with `moving` untouched.
    switch (model)
    {
    case DeformationModel::Translation:
        return run.template operator()<DeformationModel::Translation>();
    case DeformationModel::Rigid:
        return run.template operator()<DeformationModel::Rigid>();
    case DeformationModel::RigidScaling:
        return run.template operator()<DeformationModel::RigidScaling>();
    case DeformationModel::VolumePreserving:
        return run.template operator()<DeformationModel::VolumePreserving>();
    case DeformationModel::FullAffine:
        return run.template operator()<DeformationModel::FullAffine>();
    }
}
}    // namespace Revududu::ASCRegistrationMethods
