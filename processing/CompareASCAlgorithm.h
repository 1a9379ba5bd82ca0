#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;

/// Lets the user compare two collections shown in the same views: the first drawn in one
/// colour, the second in another, their opacities cross-faded by one slider. It changes
/// nothing but the display options of the two collections.
///
/// The algorithm refers to the two collections and owns neither. The styling arrives with the
/// structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class CompareASCAlgorithm : public Algorithm
{
public:
    CompareASCAlgorithm(AnatomicalStructureCollection& first, AnatomicalStructureCollection& second);
    ~CompareASCAlgorithm() override;

    /// True when the list holds exactly two items and both are collections. With a non-null
    /// `out`, stores there a new algorithm on the first and the second item (the caller owns
    /// it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    AnatomicalStructureCollection& first() const { return m_first; }
    AnatomicalStructureCollection& second() const { return m_second; }

private:
    AnatomicalStructureCollection& m_first;
    AnatomicalStructureCollection& m_second;
};
}    // namespace Revududu
