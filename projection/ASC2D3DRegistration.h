#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;

/// Fits the structures of a collection to 2D X-ray images, one structure at a time: a
/// similarity transform and, with a linear shape model, the model's shape coefficients are
/// optimised so that a synthetic X-ray of the structure's mesh matches the images (mm).
///
/// The registration refers to the images, the input collection and the shape model and owns
/// none of them. The optimisation arrives with the projection subsystem; until then compute()
/// fails (status Error) with one error message.
class ASC2D3DRegistration : public Algorithm
{
public:
    /// `shapeModel` may be null: only the pose is then optimised.
    ASC2D3DRegistration(SharedImageSet& images, AnatomicalStructureCollection& inputCollection,
                        AnatomicalStructureCollection* shapeModel);
    ~ASC2D3DRegistration() override;

    /// True when the list holds an image set of the X-ray modality and at least one collection
    /// (other data are ignored). With a non-null `out`, stores there a new registration on the
    /// first such image set and the first collection, with the second collection as shape model
    /// when it is one (hasShapeModelComponents), else none; the caller owns it. A null `out`
    /// only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    SharedImageSet& images() const { return m_images; }
    AnatomicalStructureCollection& inputCollection() const { return m_inputCollection; }
    AnatomicalStructureCollection* shapeModel() const { return m_shapeModel; }

private:
    SharedImageSet& m_images;
    AnatomicalStructureCollection& m_inputCollection;
    AnatomicalStructureCollection* m_shapeModel;
};
}    // namespace Revududu
