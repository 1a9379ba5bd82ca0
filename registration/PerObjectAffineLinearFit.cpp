/*
 * Fits one matrix per point-set pair, each from the whole correspondence list rather than from its
 * own pair alone. For each pair, fit rebuilds the per-set weights so that the other pairs count
 * only by the outside influence, then hands them to the closed-form fit of the chosen model. The
 * weight buffer is a member reused between calls, so one object must not run two fits at once.
 */
#include "registration/PerObjectAffineLinearFit.h"

#include <Eigen/LU>

#include <algorithm>

namespace Revududu::ASCRegistrationMethods
{
PerObjectAffineHypothesis PerObjectAffineHypothesis::inverse() const
{
    PerObjectAffineHypothesis inverted;
    inverted.matrices.reserve(matrices.size());
    // Order is kept, so inverted matrix i still belongs to pair i.
    for (const Eigen::Matrix4d& m : matrices)
        inverted.matrices.push_back(m.inverse());
    return inverted;
}

template <ICPUtils::DeformationModel Model>
PerObjectAffineLinearFit<Model>::PerObjectAffineLinearFit(int objects)
    : m_perSetWeights(std::size_t(std::max(objects, 0)), 1.0)
    , m_objectCount(std::max(objects, 0))
{
    weights.setValue(std::vector<double>(std::size_t(m_objectCount), 1.0));
}

template <ICPUtils::DeformationModel Model>
PerObjectAffineLinearFit<Model>::~PerObjectAffineLinearFit() = default;

template <ICPUtils::DeformationModel Model>
bool PerObjectAffineLinearFit<Model>::fit(const ICPUtils::PairedPointsWithMetadataVector& paired,
                                          const PerObjectAffineHypothesis& current,
                                          const std::vector<ICPUtils::CorrespondenceIndex>& correspondences,
                                          PerObjectAffineHypothesis& output)
{
    const std::size_t pairs = paired.movingSide.size();
    output.matrices.resize(pairs, Eigen::Matrix4d::Identity());
    const bool robustFit = robust.value();
    if (pairs == 0)
        return true;
    // The buffer only grows; the zeros added here are overwritten below before a fit reads them.
    if (m_perSetWeights.size() < pairs)
        m_perSetWeights.resize(pairs);

    const std::vector<double>& base = weights.value();
    for (std::size_t i = 0; i < pairs; ++i)
    {
        // With base weights 2 and 1 and an influence of 0.1, pair 0 is fitted with weights 2 and
        // 0.1, pair 1 with 0.2 and 1. A pair beyond the base list has base weight 1.
        for (std::size_t j = 0; j < pairs; ++j)
            m_perSetWeights[j] = (j < base.size() ? base[j] : 1.0) * (j == i ? 1.0 : outsideInfluence.value());
        Eigen::Matrix4d fitted =
            i < current.matrices.size() ? current.matrices[i] : Eigen::Matrix4d::Identity().eval();
        ICPUtils::fitMatrixToPoints<Model>(paired, fitted, correspondences, fitted, m_perSetWeights, robustFit);
        // Robust weights come from residuals under the start matrix, so a second pass recomputes
        // them from the first result.
        if (robustFit)
            ICPUtils::fitMatrixToPoints<Model>(paired, fitted, correspondences, fitted, m_perSetWeights, robustFit);
        output.matrices[i] = fitted;
    }
    return true;
}

// The member templates are defined in this source file, so other sources can link only against the
// models instantiated here.
template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::Translation>;
template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::Rigid>;
template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::RigidScaling>;
template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::VolumePreserving>;
template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::FullAffine>;
}    // namespace Revududu::ASCRegistrationMethods
