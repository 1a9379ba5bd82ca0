#include "processing/SmoothMeshes.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu::AnatomicalStructureProcessing
{
SmoothMeshes::SmoothMeshes(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

SmoothMeshes::~SmoothMeshes() = default;

bool SmoothMeshes::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new SmoothMeshes(*collection);
    return true;
}

void SmoothMeshes::compute()
{
    setStatus(Error);
    logComputationNotBuilt("SmoothMeshes");
}
}    // namespace Revududu::AnatomicalStructureProcessing
