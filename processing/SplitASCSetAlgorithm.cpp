#include "processing/SplitASCSetAlgorithm.h"

#include "model/ASCSet.h"
#include "model/ComputationNotBuilt.h"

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
    setStatus(Error);
    logComputationNotBuilt("SplitASCSetAlgorithm");
}
}    // namespace Revududu
