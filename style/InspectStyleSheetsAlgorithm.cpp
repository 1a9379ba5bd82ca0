/*
 * Makes style-sheet inspectors for data lists: the factory checks the list first, then builds an
 * inspector that keeps a reference to the collection, which must therefore outlive it.
 */
#include "style/InspectStyleSheetsAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace RivizedPlugin
{
using Revududu::AnatomicalStructureCollection;

InspectStyleSheetsAlgorithm::InspectStyleSheetsAlgorithm(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

InspectStyleSheetsAlgorithm::~InspectStyleSheetsAlgorithm() = default;

bool InspectStyleSheetsAlgorithm::createCompatible(Revududu::DataList data, Revududu::Algorithm** out)
{
    // The size is tested before data[0] is read, so an empty list is not indexed.
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new InspectStyleSheetsAlgorithm(*collection);
    return true;
}

void InspectStyleSheetsAlgorithm::compute()
{
    setStatus(Error);
    Revududu::logComputationNotBuilt("InspectStyleSheetsAlgorithm");
}
}    // namespace RivizedPlugin
