#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/core/SignalReceiver.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;

/// Shows a collection projected onto an X-ray image set in the first 2-D view, kept current
/// while the collection, its selection or its display options change. The projection itself
/// is built and kept by the controller (ASCProjectionController); the algorithm computes
/// nothing.
///
/// "visible" switches the projection off and on through a style sheet of the algorithm's own
/// in the collection's display options, "ASCProjection visibility hidden" (placed before
/// "Revududu System Hidden Attributes" when first made, reused when one exists): its single
/// rule "*:projective" sets "visibility" false, and the sheet is enabled exactly while
/// "visible" is false. Destroying the algorithm removes every sheet of that name.
///
/// The algorithm refers to the collection and to the X-ray images and owns neither; the
/// collection must outlive it.
class ASCProjectionAlgorithm : public Algorithm, public SignalReceiver
{
public:
    static constexpr const char* styleSheetName = "ASCProjection visibility hidden";

    /// Writes the sheet at once.
    ASCProjectionAlgorithm(AnatomicalStructureCollection* collection, SharedImageSet* xrayImages);
    ~ASCProjectionAlgorithm() override;

    /// True when the list holds exactly two items, one of them a collection and an image set
    /// of the X-ray modality. With a non-null `out`, stores there a new algorithm on that
    /// collection and image set (the caller owns it); a null `out` only tests.
    static bool createCompatible(DataList data, Algorithm** out);

    /// Computes nothing and succeeds: the projection lives in the display.
    void compute() override { setStatus(Success); }

    AnatomicalStructureCollection* collection() const { return m_collection; }
    SharedImageSet* xrayImages() const { return m_xrayImages; }

    Parameter<bool> visible{"visible", true, this};

private:
    /// Writes the sheet's rule and enables the sheet while "visible" is false.
    void updateVisibility();

    AnatomicalStructureCollection* m_collection;
    SharedImageSet* m_xrayImages;
};
}    // namespace Revududu
