#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;
class ASCSet;

/// Puts copies of several collections, in their order, into a new collection set.
/// Null entries are skipped; changing an input afterwards leaves the set alone.
///
/// The algorithm refers to the collections and owns none of them; they must outlive compute().
/// It owns its output set until takeOutput().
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
    /// The set as the only item, handed over; empty when there is none.
    OwningDataList takeOutput() override;

    const std::vector<AnatomicalStructureCollection*>& collections() const { return m_collections; }

private:
    std::vector<AnatomicalStructureCollection*> m_collections;
    std::unique_ptr<ASCSet> m_output;
};
}    // namespace Revududu
