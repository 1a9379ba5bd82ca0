/*
 * Hands the evaluation algorithm to the AlgorithmController base and adds no widgets of its own,
 * because init() is empty.
 */
#include "shapemodel/EvaluateLinearShapeModelController.h"

#include "shapemodel/EvaluateLinearShapeModel.h"

namespace Revududu
{
EvaluateLinearShapeModelController::EvaluateLinearShapeModelController(EvaluateLinearShapeModel* algorithm)
    : AlgorithmController(algorithm)
{
}

EvaluateLinearShapeModelController::~EvaluateLinearShapeModelController() = default;

void EvaluateLinearShapeModelController::init() {}
}    // namespace Revududu
