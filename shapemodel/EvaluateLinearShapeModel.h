#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/core/SignalReceiver.h"

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class LinkSelection;

/// Evaluates a linear shape model with coefficients: for the model's focused structure S,
/// coefficient n weights the component "pca_<n>" (mm per vertex of the mesh its pointwise part
/// names); the weighted sum, one displacement list per mesh, is kept in evaluatedDeformation,
/// which is applied to S and written into the structure of S's identifier in the target
/// collection. Every other object of S reaches the target as it is.
///
/// The target is the caller's or, without one, a copy of the model that the algorithm makes
/// (its structures' deformation stores emptied, so that the copy is no model itself), owns
/// until takeOutput() and keeps selection-linked to the model. Each change of the model's
/// selection or focus resets the coefficients and the accumulated deformation. A target that
/// is destroyed is forgotten: compute() then writes nothing.
///
/// The algorithm refers to the model and to the caller's target and owns neither. Messages go
/// to the log's empty category. One thread at a time.
class EvaluateLinearShapeModel : public Algorithm, public SignalReceiver
{
public:
    enum ScalingMode : int
    {
        /// Components as stored.
        Unscaled = 0,
        /// Each component divided by its largest displacement length, at least 1: a coefficient
        /// then moves no vertex further than itself (mm). The divisor is cached on the model's
        /// entry as "max_displacment_mesh_deformation_<mesh key>" and never recomputed.
        MaxDisplacement = 1,
    };

    /// `target` may be null: the evaluation then writes into a copy of the model.
    EvaluateLinearShapeModel(AnatomicalStructureCollection& model, AnatomicalStructureCollection* target);
    ~EvaluateLinearShapeModel() override;

    /// True when the list holds one or two items, all collections, and the first is a shape
    /// model (hasShapeModelComponents). With a non-null `out`, stores there a new algorithm with
    /// the first collection as model and the second (or none) as target; the caller owns it.
    /// A null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Evaluates the focused structure of the model: status Success. Coefficients beyond the
    /// structure's unbroken run of components from "pca_0" add nothing and make the run log one
    /// error saying so; those of the components that exist still apply. Changing nothing, it
    /// fails with one error when the model has no focused structure (status MissingInput, the
    /// error saying to focus one) or when a coefficient lies outside -1000 to 1000 or is not a
    /// number (status Error).
    void compute() override;
    /// The copy of the model, once; afterwards, or with a caller's target, an empty list. The
    /// evaluation goes on writing into the copy handed over.
    OwningDataList takeOutput() override;
    /// Empties the coefficients and the accumulated deformation (the global transform becomes
    /// the identity).
    void reset();

    AnatomicalStructureCollection& model() const { return m_model; }
    /// The collection compute() writes into; null once it was destroyed.
    AnatomicalStructureCollection* target() const { return m_target; }

    /// -1000 to 1000 each.
    Parameter<std::vector<double>> coefficients{"coefficients", {}, this};
    /// Offered as "Unscaled, MaxDisplacement".
    Parameter<ScalingMode> scalingMode{"scalingMode", Unscaled, this};

    /// The accumulated shape: one mesh part per mesh key evaluated so far, identity transform
    /// and one displacement per vertex (mm). compute() applies the global part without changing
    /// it, so a caller may set it to move the whole shaped structure.
    AnatomicalStructureDeformation evaluatedDeformation{ScaledIso3()};

    /// At the end of every compute(), before the target is written.
    Signal signalEvaluated;

private:
    /// Adds the weighted components of the first `componentCount` coefficients.
    void accumulate(AnatomicalStructure& structure, std::size_t componentCount);
    /// The accumulator of the mesh under `meshKey`, holding `vertexCount` displacements.
    std::vector<Eigen::Vector3d>& accumulator(const std::string& meshKey, int vertexCount);
    void followTarget();

    AnatomicalStructureCollection& m_model;
    std::unique_ptr<AnatomicalStructureCollection> m_ownedOutput;
    AnatomicalStructureCollection* m_target;
    std::unique_ptr<LinkSelection> m_link;
};
}    // namespace Revududu
