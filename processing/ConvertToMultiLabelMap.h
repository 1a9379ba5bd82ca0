#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class ASCSet;
class AnatomicalStructureCollection;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Draws the meshes of a collection into a multi-label map: one unsigned 8-bit label image per
/// frame of a reference image set, on that frame's grid. Made with a collection set instead,
/// frame i is drawn from collection i of the set.
///
/// The algorithm refers to its inputs and owns none of them. The drawing arrives with the
/// structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class ConvertToMultiLabelMap : public Algorithm
{
public:
    ConvertToMultiLabelMap(SharedImageSet& referenceImages, AnatomicalStructureCollection& collection);
    ConvertToMultiLabelMap(SharedImageSet& referenceImages, ASCSet& collectionSet);
    ~ConvertToMultiLabelMap() override;

    /// True when the list holds exactly two items: an image set, and a collection or, failing
    /// that, a collection set. With a non-null `out`, stores there a new algorithm on the first
    /// image set and that collection (or set); the caller owns it. A null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    SharedImageSet& referenceImages() const { return m_referenceImages; }
    /// The collection drawn into every frame, or null when a collection set was given.
    AnatomicalStructureCollection* collection() const { return m_collection; }
    /// The collection set drawn frame by frame, or null when a collection was given.
    ASCSet* collectionSet() const { return m_collectionSet; }

private:
    SharedImageSet& m_referenceImages;
    AnatomicalStructureCollection* m_collection = nullptr;
    ASCSet* m_collectionSet = nullptr;
};
}    // namespace Revududu::AnatomicalStructureProcessing
