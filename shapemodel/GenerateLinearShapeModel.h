#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// Builds a linear (PCA) shape model of the meshes of a mean-shape collection from a directory
/// of training collections, each registered onto the mean shape; the model is a copy of the
/// mean shape whose structures carry the components as "pca_" deformations (mm).
///
/// The algorithm refers to the mean shape and does not own it. The model generation arrives
/// with the shape-model subsystem; until then compute() fails (status Error) with one error
/// message.
class GenerateLinearShapeModel : public Algorithm
{
public:
    /// `meanShape` may be null.
    explicit GenerateLinearShapeModel(AnatomicalStructureCollection* meanShape);
    ~GenerateLinearShapeModel() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new algorithm with that collection as mean shape (the caller owns it); a
    /// null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection* meanShape() const { return m_meanShape; }

private:
    AnatomicalStructureCollection* m_meanShape;
};
}    // namespace Revududu
