#include "processing/CompareASCAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu
{
CompareASCAlgorithm::CompareASCAlgorithm(AnatomicalStructureCollection& first, AnatomicalStructureCollection& second)
    : m_first(first)
    , m_second(second)
{
}

CompareASCAlgorithm::~CompareASCAlgorithm() = default;

bool CompareASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    auto* first = dynamic_cast<AnatomicalStructureCollection*>(data[0]);
    auto* second = dynamic_cast<AnatomicalStructureCollection*>(data[1]);
    if (!first || !second)
        return false;
    if (out)
        *out = new CompareASCAlgorithm(*first, *second);
    return true;
}

void CompareASCAlgorithm::compute()
{
    setStatus(Error);
    logComputationNotBuilt("CompareASCAlgorithm");
}
}    // namespace Revududu
