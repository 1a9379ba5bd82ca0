/*
 * Passes the algorithm on to the host's default panel, which supplies the whole behaviour; nothing
 * is added here.
 */
#include "projection/ASCProjectionController.h"

#include "projection/ASCProjectionAlgorithm.h"

namespace Revududu
{
ASCProjectionController::ASCProjectionController(ASCProjectionAlgorithm* algorithm)
    : DefaultAlgorithmController(algorithm, "", true, false)
{
}

ASCProjectionController::~ASCProjectionController() = default;
}    // namespace Revududu
