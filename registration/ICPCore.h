#pragma once

#include "registration/AffineLinearFit.h"
#include "registration/ICPCorrespondenceSearch.h"
#include "registration/ICPUtils.h"
#include "registration/PerObjectAffineLinearFit.h"

#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"

#include <vector>

namespace Revududu
{
/// Iterative closest point over lists of point-set pairs (fixed set i with moving set i),
/// starting from the identity: every iteration pairs the points with their nearest neighbours
/// under the current hypothesis (ICPCorrespondenceSearch) and refits the hypothesis with `Fit`
/// (one transform for all pairs, AffineLinearFit, or one per pair, PerObjectAffineLinearFit).
/// The run stops when two consecutive changes of the hypothesis (Frobenius norm; per object the
/// largest) fall below 0.01, keeping the hypothesis before the last, or after "maxIterations"
/// iterations (⌈maxIterations⌉ for a fraction). compute() then moves the moving points in place;
/// they are the engine's only result.
///
/// The engine refers to the point sets and the fit, which must outlive it; the fixed sets and
/// the moving sets' order and metadata stay as they are. It runs on the calling thread.
template <class Fit>
class ICPCore : public Configurable
{
public:
    using PointSets = std::vector<ASCRegistrationMethods::ICPUtils::PointsWithMetadata>;
    using Hypothesis = typename Fit::Hypothesis;

    ICPCore(Fit& fit, const PointSets& fixedPointSets, PointSets& movingPointSets);
    ~ICPCore() override;

    /// Builds the indexes over the point sets as they are now and sizes the buffers.
    void initCaches();
    /// The hypothesis refitted to the correspondences under `current`.
    Hypothesis singleIteration(const Hypothesis& current);
    /// The whole run, from the identity; maps the moving point sets in place.
    void compute();

    Parameter<double> maxIterations{"maxIterations", 100.0, this};
    Parameter<ASCRegistrationMethods::ICPUtils::CorrespondenceDirection> correspondenceDirection{
        "correspondenceDirection", ASCRegistrationMethods::ICPUtils::CorrespondenceDirection::ProjectOntoFixed, this};

private:
    const PointSets& m_fixedPointSets;
    PointSets& m_movingPointSets;
    Fit& m_fit;
    ICPCorrespondenceSearch m_search;
};

/// Decides when the iteration has settled: after two consecutive changes below 0.01. A change
/// that is not a number never counts as small.
class ICPConvergence
{
public:
    static constexpr double threshold = 0.01;

    /// Records `change` and tells whether it and the one before are both below the threshold.
    bool settled(double change)
    {
        const bool both = m_previous < threshold && change < threshold;
        m_previous = change;
        return both;
    }

private:
    double m_previous = 1.7976931348623157e308;
};

namespace ICPHypothesis
{
/// How far one hypothesis moved: the Frobenius norm of the difference; per object the largest
/// over the pairs (NaN when any is NaN).
double change(const ASCRegistrationMethods::AffineHypothesis& next,
              const ASCRegistrationMethods::AffineHypothesis& previous);
double change(const ASCRegistrationMethods::PerObjectAffineHypothesis& next,
              const ASCRegistrationMethods::PerObjectAffineHypothesis& previous);
}    // namespace ICPHypothesis

extern template class ICPCore<ASCRegistrationMethods::AffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::Translation>>;
extern template class ICPCore<ASCRegistrationMethods::AffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::Rigid>>;
extern template class ICPCore<ASCRegistrationMethods::AffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::RigidScaling>>;
extern template class ICPCore<ASCRegistrationMethods::AffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::VolumePreserving>>;
extern template class ICPCore<ASCRegistrationMethods::AffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::FullAffine>>;
extern template class ICPCore<ASCRegistrationMethods::PerObjectAffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::Translation>>;
extern template class ICPCore<ASCRegistrationMethods::PerObjectAffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::Rigid>>;
extern template class ICPCore<ASCRegistrationMethods::PerObjectAffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::RigidScaling>>;
extern template class ICPCore<ASCRegistrationMethods::PerObjectAffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::VolumePreserving>>;
extern template class ICPCore<ASCRegistrationMethods::PerObjectAffineLinearFit<ASCRegistrationMethods::ICPUtils::DeformationModel::FullAffine>>;
}    // namespace Revududu
