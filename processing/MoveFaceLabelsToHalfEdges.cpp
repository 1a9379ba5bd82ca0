#include "processing/MoveFaceLabelsToHalfEdges.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu::AnatomicalStructureProcessing
{
MoveFaceLabelsToHalfEdges::MoveFaceLabelsToHalfEdges(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

MoveFaceLabelsToHalfEdges::~MoveFaceLabelsToHalfEdges() = default;

bool MoveFaceLabelsToHalfEdges::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new MoveFaceLabelsToHalfEdges(*collection);
    return true;
}

void MoveFaceLabelsToHalfEdges::compute()
{
    setStatus(Error);
    logComputationNotBuilt("MoveFaceLabelsToHalfEdges");
}
}    // namespace Revududu::AnatomicalStructureProcessing
