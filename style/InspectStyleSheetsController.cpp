/*
 * Sets up the inspector's panel, passing the algorithm to the controller base.
 */
#include "style/InspectStyleSheetsController.h"

#include "style/InspectStyleSheetsAlgorithm.h"

#include <QVBoxLayout>

namespace RivizedPlugin
{
InspectStyleSheetsController::InspectStyleSheetsController(InspectStyleSheetsAlgorithm* algorithm)
    : Revududu::AlgorithmController(algorithm)
{
    // The widget takes ownership of the layout and deletes it with itself.
    setLayout(new QVBoxLayout);
}

InspectStyleSheetsController::~InspectStyleSheetsController() = default;

void InspectStyleSheetsController::init() {}
}    // namespace RivizedPlugin
