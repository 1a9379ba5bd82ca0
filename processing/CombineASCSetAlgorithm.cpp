#include "processing/CombineASCSetAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu
{
CombineASCSetAlgorithm::CombineASCSetAlgorithm(std::vector<AnatomicalStructureCollection*> collections)
    : m_collections(std::move(collections))
{
}

CombineASCSetAlgorithm::~CombineASCSetAlgorithm() = default;

bool CombineASCSetAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (collections.empty() || collections.size() != data.size())
        return false;
    if (out)
        *out = new CombineASCSetAlgorithm(std::move(collections));
    return true;
}

void CombineASCSetAlgorithm::compute()
{
    setStatus(Error);
    logComputationNotBuilt("CombineASCSetAlgorithm");
}
}    // namespace Revududu
