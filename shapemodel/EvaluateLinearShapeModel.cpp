#include "shapemodel/EvaluateLinearShapeModel.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "shapemodel/ShapeModelComponents.h"

namespace Revududu
{
EvaluateLinearShapeModel::EvaluateLinearShapeModel(AnatomicalStructureCollection& model,
                                                   AnatomicalStructureCollection* target)
    : m_model(model)
    , m_target(target)
{
}

EvaluateLinearShapeModel::~EvaluateLinearShapeModel() = default;

bool EvaluateLinearShapeModel::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (data.empty() || data.size() > 2 || collections.size() != data.size())
        return false;
    if (!hasShapeModelComponents(*collections.front()))
        return false;
    if (out)
        *out = new EvaluateLinearShapeModel(*collections.front(), collections.size() > 1 ? collections[1] : nullptr);
    return true;
}

void EvaluateLinearShapeModel::compute()
{
    setStatus(Error);
    logComputationNotBuilt("EvaluateLinearShapeModel");
}
}    // namespace Revududu
