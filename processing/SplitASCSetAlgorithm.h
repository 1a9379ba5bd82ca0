#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class ASCSet;

/// Hands out a copy of every collection of a collection set; the set stays as it is.
/// The copies accumulate until takeOutput(): a second run before it appends them again.
///
/// The algorithm refers to the set and does not own it.
class SplitASCSetAlgorithm : public Algorithm
{
public:
    explicit SplitASCSetAlgorithm(ASCSet& collectionSet);
    ~SplitASCSetAlgorithm() override;

    /// True when the list holds exactly one item and it is a collection set. With a non-null
    /// `out`, stores there a new algorithm on that set (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;
    /// Every copy made so far, handed over; the algorithm holds none afterwards.
    OwningDataList takeOutput() override;

    ASCSet& collectionSet() const { return m_collectionSet; }

private:
    ASCSet& m_collectionSet;
    OwningDataList m_output;
};
}    // namespace Revududu
