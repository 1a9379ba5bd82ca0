#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;

/// Shows a collection projected onto an X-ray image set in the first 2D view, kept current
/// while the collection, its selection or its display options change. The projection is drawn
/// by its controller.
///
/// The algorithm refers to the collection and to the X-ray images and owns neither. The
/// projection arrives with the projection subsystem; until then compute() fails (status
/// Error) with one error message.
class ASCProjectionAlgorithm : public Algorithm
{
public:
    ASCProjectionAlgorithm(AnatomicalStructureCollection* collection, SharedImageSet* xrayImages);
    ~ASCProjectionAlgorithm() override;

    /// True when the list holds exactly two items, one of them a collection and an image set
    /// of the X-ray modality. With a non-null `out`, stores there a new algorithm on that
    /// collection and image set (the caller owns it); a null `out` only tests.
    static bool createCompatible(DataList data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection* collection() const { return m_collection; }
    SharedImageSet* xrayImages() const { return m_xrayImages; }

private:
    AnatomicalStructureCollection* m_collection;
    SharedImageSet* m_xrayImages;
};
}    // namespace Revududu
