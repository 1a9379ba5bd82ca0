#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Masks an image set by a structure of a collection: attaches to the images a mask of the
/// region inside the structure's mesh or label map.
///
/// The algorithm refers to the image set and to the collection and owns neither. The masking
/// arrives with the structure-processing subsystem; until then compute() fails (status Error)
/// with one error message.
class MaskAnatomicalStructure : public Algorithm
{
public:
    MaskAnatomicalStructure(SharedImageSet& images, AnatomicalStructureCollection& collection);
    ~MaskAnatomicalStructure() override;

    /// True when the list holds exactly two items, a collection and an image set. With a
    /// non-null `out`, stores there a new algorithm on them (the caller owns it); a null `out`
    /// only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    SharedImageSet& images() const { return m_images; }
    AnatomicalStructureCollection& collection() const { return m_collection; }

private:
    SharedImageSet& m_images;
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu::AnatomicalStructureProcessing
