#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::AnatomicalStructureProcessing
{
/// Moves the face labels of the meshes of every structure of a collection onto the meshes'
/// half-edges, as half-edge colours, in place: each corner of face j gets
/// (float(label / 255.0), 1, 1, 0), so labels above 255 give a red component above 1. Meshes
/// without face labels are left alone. The stores announce nothing (each changed mesh announces
/// its own data change once); the run ends with status 0.
///
/// The algorithm refers to the collection and does not own it.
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
