#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::AnatomicalStructureProcessing
{
/// Moves the face labels of the meshes of every structure of a collection onto the meshes'
/// half-edges, as half-edge colours, in place.
///
/// The algorithm refers to the collection and does not own it. The conversion arrives with the
/// structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class MoveFaceLabelsToHalfEdges : public Algorithm
{
public:
    explicit MoveFaceLabelsToHalfEdges(AnatomicalStructureCollection& collection);
    ~MoveFaceLabelsToHalfEdges() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new algorithm on that collection (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& collection() const { return m_collection; }

private:
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu::AnatomicalStructureProcessing
