#pragma once

#include "platform/algo/Algorithm.h"

#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// Merges collections: with two or more, copies the structures of every later collection into
/// the first (or into a copy of it); with one, joins groups of its structures (spine, ribs,
/// lungs, sacrum) into one structure each.
///
/// The algorithm refers to the collections and owns none of them. The merging arrives with the
/// structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class MergeASCAlgorithm : public Algorithm
{
public:
    explicit MergeASCAlgorithm(std::vector<AnatomicalStructureCollection*> collections);
    ~MergeASCAlgorithm() override;

    /// True when the list holds at least one collection (other data are ignored) and, when it
    /// holds exactly one, that one is a GenericASC. With a non-null `out`, stores there a new
    /// algorithm on all the collections in list order (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    const std::vector<AnatomicalStructureCollection*>& collections() const { return m_collections; }

private:
    std::vector<AnatomicalStructureCollection*> m_collections;
};
}    // namespace Revududu
