#include "processing/ClearASCAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"

namespace Revududu
{
ClearASCAlgorithm::ClearASCAlgorithm(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

ClearASCAlgorithm::~ClearASCAlgorithm() = default;

bool ClearASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new ClearASCAlgorithm(*collection);
    return true;
}

void ClearASCAlgorithm::compute()
{
    m_collection.clear();
    setStatus(Success);
}
}    // namespace Revududu
