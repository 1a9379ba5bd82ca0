/*
 * Passes its algorithm to the controller base and builds no widgets of its own.
 */
#include "editor/ASCAlgorithmController.h"

#include "editor/ASCAlgorithm.h"

namespace Revududu
{
ASCAlgorithmController::ASCAlgorithmController(ASCAlgorithm* algorithm)
    : AlgorithmController(algorithm)
{
}

ASCAlgorithmController::~ASCAlgorithmController() = default;

void ASCAlgorithmController::init() {}
}    // namespace Revududu
