#pragma once

#include "registration/ICPUtils.h"

#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ASCRegistrationMethods
{
/// One 4x4 homogeneous matrix (column vectors) per point-set pair: entry i moves pair i.
struct PerObjectAffineHypothesis
{
    /// Every matrix inverted (a singular matrix gives non-finite entries).
    PerObjectAffineHypothesis inverse() const;

    std::vector<Eigen::Matrix4d> matrices;
};

/// The fit policy of the ICP engine that moves every point set by a transform of `Model` of
/// its own. Each pair's transform is fitted from the correspondences of all pairs, those of
/// the other pairs weighted down by "outsideInfluence": 1.0 makes every object follow the
/// common fit, 0.0 fits every object from its own correspondences alone. The per-object cost
/// grows with the square of the number of pairs.
template <ICPUtils::DeformationModel Model>
class PerObjectAffineLinearFit : public Configurable
{
public:
    using Hypothesis = PerObjectAffineHypothesis;
    static constexpr ICPUtils::DeformationModel model = Model;

    /// For `objects` point-set pairs: "weights" holds that many values 1.0.
    explicit PerObjectAffineLinearFit(int objects);
    ~PerObjectAffineLinearFit() override;

    /// Fits matrix i of `output` for every pair i of `paired`, starting from matrix i of
    /// `current` (which may be `output` itself; a missing entry counts as the identity), with
    /// per-set weights "weights"[j] × (1 for j = i, else "outsideInfluence") and, with
    /// "robust", two robust fits in a row. `output` gets exactly one matrix per pair; a
    /// missing weight counts as 1.0. Always returns true.
    bool fit(const ICPUtils::PairedPointsWithMetadataVector& paired, const PerObjectAffineHypothesis& current,
             const std::vector<ICPUtils::CorrespondenceIndex>& correspondences, PerObjectAffineHypothesis& output);

    int objectCount() const { return m_objectCount; }

    Parameter<double> outsideInfluence{"outsideInfluence", 1.0, this};
    Parameter<bool> robust{"robust", true, this};
    Parameter<std::vector<double>> weights{"weights", {}, this};

private:
    std::vector<double> m_perSetWeights;
    int m_objectCount;
};

extern template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::Translation>;
extern template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::Rigid>;
extern template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::RigidScaling>;
extern template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::VolumePreserving>;
extern template class PerObjectAffineLinearFit<ICPUtils::DeformationModel::FullAffine>;
}    // namespace Revududu::ASCRegistrationMethods
