#include "processing/MergeASCAlgorithm.h"

#include "model/ComputationNotBuilt.h"
#include "model/GenericASC.h"

namespace Revududu
{
MergeASCAlgorithm::MergeASCAlgorithm(std::vector<AnatomicalStructureCollection*> collections)
    : m_collections(std::move(collections))
{
}

MergeASCAlgorithm::~MergeASCAlgorithm() = default;

bool MergeASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (collections.empty())
        return false;
    if (collections.size() == 1 && !dynamic_cast<GenericASC*>(collections.front()))
        return false;
    if (out)
        *out = new MergeASCAlgorithm(std::move(collections));
    return true;
}

void MergeASCAlgorithm::compute()
{
    setStatus(Error);
    logComputationNotBuilt("MergeASCAlgorithm");
}
}    // namespace Revududu
