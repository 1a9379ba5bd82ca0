#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// The collection editor's algorithm: it holds the edited collection, whose structures show as
/// children in the host's data tree while the algorithm exists. Editing happens in its
/// controller.
///
/// The algorithm refers to the collection, which must outlive it, and does not own it.
class ASCAlgorithm : public Algorithm
{
public:
    /// Switches the collection's child nodes on.
    explicit ASCAlgorithm(AnatomicalStructureCollection& collection);
    /// Switches the collection's child nodes off.
    ~ASCAlgorithm() override;

    /// True when exactly one collection is among the items (other data are ignored). With a
    /// non-null `out`, stores there a new editor algorithm on that collection (the caller owns
    /// it); a null `out` only tests and changes nothing.
    static bool createCompatible(DataList data, Algorithm** out);

    /// Nothing to compute: the editor works in the controller. Writes no status.
    void compute() override;

    AnatomicalStructureCollection& collection() const { return m_collection; }

private:
    AnatomicalStructureCollection& m_collection;
};
}    // namespace Revududu
