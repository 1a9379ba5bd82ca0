/*
 * Refers to an algorithm and passes computed output on to the receiver, if one is installed.
 */
#include "platform/ui/AlgorithmController.h"

namespace Revududu
{
AlgorithmController::AlgorithmController(Algorithm* algorithm)
    : m_algorithm(algorithm)
{
}

AlgorithmController::~AlgorithmController() = default;

void AlgorithmController::deliverOutput(OwningDataList output)
{
    if (m_outputReceiver)
        m_outputReceiver(std::move(output));
}
}    // namespace Revududu
