/*
 * Turns a collection set into a list of named copies: compute() appends them to m_output, and
 * takeOutput() afterwards hands that list over.
 */
#include "processing/SplitASCSetAlgorithm.h"

#include "model/ASCSet.h"
#include "model/AnatomicalStructureCollection.h"
#include "processing/NamedCollectionCopy.h"

#include <utility>

namespace Revududu
{
SplitASCSetAlgorithm::SplitASCSetAlgorithm(ASCSet& collectionSet)
    : m_collectionSet(collectionSet)
{
}

SplitASCSetAlgorithm::~SplitASCSetAlgorithm() = default;

bool SplitASCSetAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collectionSet = data.size() == 1 ? dynamic_cast<ASCSet*>(data[0]) : nullptr;
    if (!collectionSet)
        return false;
    if (out)
        *out = new SplitASCSetAlgorithm(*collectionSet);
    return true;
}

void SplitASCSetAlgorithm::compute()
{
    // Null slots are skipped, so output positions can differ from set indices: if slot 1 of three
    // is null, slot 2's copy comes second.
    for (int i = 0; i < m_collectionSet.size(); ++i)
        if (const AnatomicalStructureCollection* collection = m_collectionSet.get(i))
            m_output.add(std::unique_ptr<Data>(namedCollectionCopy(*collection)));
    setStatus(Success);
}

OwningDataList SplitASCSetAlgorithm::takeOutput()
{
    return std::exchange(m_output, OwningDataList());
}
}    // namespace Revududu
