#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Turns a label map (an unsigned 8-bit image set of the label modality) into structures with
/// one mesh per label, added to a given collection or to a new one.
///
/// The algorithm refers to the label map and to the collection and owns neither. The
/// conversion arrives with the structure-processing subsystem; until then compute() fails
/// (status Error) with one error message.
class GenericASCFromMultiLabelMap : public Algorithm
{
public:
    /// `target` may be null: the conversion then makes a new collection.
    GenericASCFromMultiLabelMap(SharedImageSet& labelMap, AnatomicalStructureCollection* target);
    ~GenericASCFromMultiLabelMap() override;

    /// True when the list holds one or two items, exactly one image set of the label modality,
    /// whose first image has unsigned 8-bit pixels, and at most one collection. With a non-null
    /// `out`, stores there a new algorithm on that label map and the collection (or none); the
    /// caller owns it. A null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    SharedImageSet& labelMap() const { return m_labelMap; }
    AnatomicalStructureCollection* target() const { return m_target; }

private:
    SharedImageSet& m_labelMap;
    AnatomicalStructureCollection* m_target;
};
}    // namespace Revududu::AnatomicalStructureProcessing
