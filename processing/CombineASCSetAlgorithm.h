#pragma once

#include "platform/algo/Algorithm.h"

#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// Puts copies of several collections, in their order, into a new collection set.
///
/// The algorithm refers to the collections and owns none of them. The combination arrives with
/// the structure-processing subsystem; until then compute() fails (status Error) with one error
/// message.
class CombineASCSetAlgorithm : public Algorithm
{
public:
    explicit CombineASCSetAlgorithm(std::vector<AnatomicalStructureCollection*> collections);
    ~CombineASCSetAlgorithm() override;

    /// True when the list is not empty and holds only collections. With a non-null `out`,
    /// stores there a new algorithm holding that list of collections (the caller owns it); a
    /// null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    const std::vector<AnatomicalStructureCollection*>& collections() const { return m_collections; }

private:
    std::vector<AnatomicalStructureCollection*> m_collections;
};
}    // namespace Revududu
