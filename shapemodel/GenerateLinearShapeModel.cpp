#include "shapemodel/GenerateLinearShapeModel.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"

namespace Revududu
{
GenerateLinearShapeModel::GenerateLinearShapeModel(AnatomicalStructureCollection* meanShape)
    : m_meanShape(meanShape)
{
}

GenerateLinearShapeModel::~GenerateLinearShapeModel() = default;

bool GenerateLinearShapeModel::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new GenerateLinearShapeModel(collection);
    return true;
}

void GenerateLinearShapeModel::compute()
{
    setStatus(Error);
    logComputationNotBuilt("GenerateLinearShapeModel");
}
}    // namespace Revududu
