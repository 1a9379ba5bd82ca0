#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class ASCProjectionAlgorithm;

/// The panel of the projection: the host's default panel, resizable and left open after a
/// compute. It refers to the algorithm and does not own it.
///
/// The projected structures it keeps in the first 2D view arrive with the projection
/// subsystem.
class ASCProjectionController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit ASCProjectionController(ASCProjectionAlgorithm* algorithm);
    ~ASCProjectionController() override;
};
}    // namespace Revududu
