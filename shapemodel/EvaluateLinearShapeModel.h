#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// Evaluates a linear shape model with coefficients: the coefficient-weighted "pca_"
/// components of the model's focused structure, applied to that structure, give the shape
/// written into the structure of the same identifier in a target collection (mm).
///
/// The algorithm refers to the model and to the target and owns neither. The evaluation
/// arrives with the shape-model subsystem; until then compute() fails (status Error) with one
/// error message.
class EvaluateLinearShapeModel : public Algorithm
{
public:
    /// `target` may be null: the evaluation then writes into a copy of the model.
    EvaluateLinearShapeModel(AnatomicalStructureCollection& model, AnatomicalStructureCollection* target);
    ~EvaluateLinearShapeModel() override;

    /// True when the list holds one or two items, all collections, and the first is a shape
    /// model (hasShapeModelComponents). With a non-null `out`, stores there a new algorithm with
    /// the first collection as model and the second (or none) as target; the caller owns it.
    /// A null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& model() const { return m_model; }
    AnatomicalStructureCollection* target() const { return m_target; }

private:
    AnatomicalStructureCollection& m_model;
    AnatomicalStructureCollection* m_target;
};
}    // namespace Revududu
