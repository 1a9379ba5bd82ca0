/*
 * Runs the search-and-refit loop once for both kinds of hypothesis, a single matrix for all pairs
 * or one matrix per pair. Overloads in the unnamed namespace hide the difference, so that
 * compute() and singleIteration() need no case distinction. Each iteration fills the buffers of
 * m_search under the current hypothesis and fits the next one from them. The moving points stay
 * untouched until the loop has ended, since the indexes describe them as they were at the start.
 */
#include "registration/ICPCore.h"

#include "platform/core/Log.h"

#include <Eigen/LU>

#include <cmath>
#include <sstream>

namespace Revududu
{
using ASCRegistrationMethods::AffineHypothesis;
using ASCRegistrationMethods::AffineLinearFit;
using ASCRegistrationMethods::PerObjectAffineHypothesis;
using ASCRegistrationMethods::PerObjectAffineLinearFit;
using ASCRegistrationMethods::ICPUtils::DeformationModel;
using ASCRegistrationMethods::ICPUtils::PairedPointsWithMetadataVector;

// The seams between the engine and its two kinds of fit: the starting hypothesis, its
// inverse, the matrix of each pair and the fit step.
namespace
{
template <DeformationModel Model>
AffineHypothesis initialHypothesis(const AffineLinearFit<Model>&)
{
    return AffineHypothesis::Identity();
}

template <DeformationModel Model>
PerObjectAffineHypothesis initialHypothesis(const PerObjectAffineLinearFit<Model>& fit)
{
    // One matrix per object from the start, because the search and the final mapping look matrices
    // up by pair number.
    return {std::vector<Eigen::Matrix4d>(std::size_t(fit.objectCount()), Eigen::Matrix4d::Identity())};
}

AffineHypothesis inverseOf(const AffineHypothesis& h)
{
    return h.inverse();
}

PerObjectAffineHypothesis inverseOf(const PerObjectAffineHypothesis& h)
{
    return h.inverse();
}

ICPCorrespondenceSearch::PairTransforms transformsOf(const AffineHypothesis& h)
{
    // A view of the caller's matrix, which must outlive it. A length of 1 is what transformOf()
    // takes as "this matrix for every pair".
    return {&h, 1};
}

ICPCorrespondenceSearch::PairTransforms transformsOf(const PerObjectAffineHypothesis& h)
{
    return h.matrices;
}

template <DeformationModel Model>
AffineHypothesis fitStep(AffineLinearFit<Model>& fit, const PairedPointsWithMetadataVector& paired,
                         const AffineHypothesis& current, const ICPCorrespondenceSearch& search)
{
    return fit.fitStep(paired, current, search.correspondences());
}

template <DeformationModel Model>
PerObjectAffineHypothesis fitStep(PerObjectAffineLinearFit<Model>& fit, const PairedPointsWithMetadataVector& paired,
                                  const PerObjectAffineHypothesis& current, const ICPCorrespondenceSearch& search)
{
    PerObjectAffineHypothesis next;
    fit.fit(paired, current, search.correspondences(), next);
    return next;
}

void logConvergence(int iterations, double change)
{
    Log::logLazily(Log::Info, "", [&] {
        std::ostringstream text;
        text << "ICP converged after " << iterations << " iterations." << change;
        return text.str();
    });
}
}    // namespace

namespace ICPHypothesis
{
double change(const AffineHypothesis& next, const AffineHypothesis& previous)
{
    // The norm runs over all entries, so linear part and shift add up in one number: a shift
    // change of 0.008 along one axis gives 0.008, the same along two axes gives about 0.0113,
    // already above the 0.01 threshold.
    return (next - previous).norm();
}

double change(const PerObjectAffineHypothesis& next, const PerObjectAffineHypothesis& previous)
{
    double largest = 0.0;
    // Only pairs present in both hypotheses are compared; without any the change is 0.
    const std::size_t pairs = std::min(next.matrices.size(), previous.matrices.size());
    for (std::size_t i = 0; i < pairs; ++i)
    {
        const double d = change(next.matrices[i], previous.matrices[i]);
        // Returned at once because std::max(largest, d) would keep `largest` and drop the NaN, and
        // a broken fit could then pass for a settled one.
        if (std::isnan(d))
            return d;
        largest = std::max(largest, d);
    }
    return largest;
}
}    // namespace ICPHypothesis

template <class Fit>
ICPCore<Fit>::ICPCore(Fit& fit, const PointSets& fixedPointSets, PointSets& movingPointSets)
    : m_fixedPointSets(fixedPointSets)
    , m_movingPointSets(movingPointSets)
    , m_fit(fit)
{
}

template <class Fit>
ICPCore<Fit>::~ICPCore() = default;

template <class Fit>
void ICPCore<Fit>::initCaches()
{
    m_search.initCaches(m_fixedPointSets, m_movingPointSets, correspondenceDirection.value());
}

template <class Fit>
typename ICPCore<Fit>::Hypothesis ICPCore<Fit>::singleIteration(const Hypothesis& current)
{
    // The index over the moving points is built in their own frame, so fixed points have to be
    // carried back by the inverse before they can be looked up there.
    const Hypothesis inverse = inverseOf(current);
    m_search.search(m_fixedPointSets, m_movingPointSets, correspondenceDirection.value(), transformsOf(current),
                    transformsOf(inverse));
    // Has to follow search(), which refills these buffers; they are valid for this hypothesis
    // only.
    const PairedPointsWithMetadataVector paired(m_search.pairedMoving(), m_search.pairedFixed(), m_search.pairWeights());
    return fitStep(m_fit, paired, current, m_search);
}

template <class Fit>
void ICPCore<Fit>::compute()
{
    initCaches();
    Hypothesis hypothesis = initialHypothesis(m_fit);
    // With a limit of zero or less the identity stays, and the mapping below leaves the points
    // where they are.
    if (maxIterations.value() > 0.0)
    {
        ICPConvergence convergence;
        for (int n = 1;; ++n)
        {
            Hypothesis next = singleIteration(hypothesis);
            const double change = ICPHypothesis::change(next, hypothesis);
            // Must be called once per iteration, as it also records the change for the next call.
            // It is tested before `next` is taken over: with changes 0.5, 0.008 and 0.004 the run
            // ends in iteration 3 and keeps the hypothesis from iteration 2.
            if (convergence.settled(change))
            {
                logConvergence(n, change);
                break;
            }
            hypothesis = std::move(next);
            // Tested after the step, so a limit of 2.5 lets iterations 1, 2 and 3 run and stops
            // there.
            if (!(double(n) < maxIterations.value()))
                break;
        }
    }

    const ICPCorrespondenceSearch::PairTransforms transforms = transformsOf(hypothesis);
    // Moving sets without a fixed partner are not moved.
    for (std::size_t i = 0; i < m_movingPointSets.size() && i < m_fixedPointSets.size(); ++i)
    {
        const Eigen::Matrix4d& m = ICPCorrespondenceSearch::transformOf(transforms, i);
        const Eigen::Matrix3d linear = m.topLeftCorner<3, 3>();
        const Eigen::Vector3d translation = m.topRightCorner<3, 1>();
        for (Eigen::Vector3d& p : m_movingPointSets[i].points)
            p = linear * p + translation;
    }
}

// The member definitions live in this file and the header declares these instantiations extern, so
// a further kind of fit needs a line in both places.
template class ICPCore<AffineLinearFit<DeformationModel::Translation>>;
template class ICPCore<AffineLinearFit<DeformationModel::Rigid>>;
template class ICPCore<AffineLinearFit<DeformationModel::RigidScaling>>;
template class ICPCore<AffineLinearFit<DeformationModel::VolumePreserving>>;
template class ICPCore<AffineLinearFit<DeformationModel::FullAffine>>;
template class ICPCore<PerObjectAffineLinearFit<DeformationModel::Translation>>;
template class ICPCore<PerObjectAffineLinearFit<DeformationModel::Rigid>>;
template class ICPCore<PerObjectAffineLinearFit<DeformationModel::RigidScaling>>;
template class ICPCore<PerObjectAffineLinearFit<DeformationModel::VolumePreserving>>;
template class ICPCore<PerObjectAffineLinearFit<DeformationModel::FullAffine>>;
}    // namespace Revududu
