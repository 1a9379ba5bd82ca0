#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::AnatomicalStructureProcessing
{
/// Smooths the meshes of every structure of a collection in place (world coordinates, mm).
///
/// The algorithm refers to the collection and does not own it. The smoothing arrives with the
/// structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class SmoothMeshes : public Algorithm
{
public:
    explicit SmoothMeshes(AnatomicalStructureCollection& collection);
    ~SmoothMeshes() override;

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
