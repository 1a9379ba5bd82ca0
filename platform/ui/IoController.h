#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class IoAlgorithm;

/// The host's panel for an I/O algorithm: the default panel, whose editor holds the location
/// among the algorithm's parameters and whose Compute button reads "Load" or "Save" after the
/// algorithm's mode. The flags are those of DefaultAlgorithmController.
class IoController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    IoController(IoAlgorithm* algorithm, bool resizable = false, bool closesAfterCompute = false,
                 QWidget* parent = nullptr);
    ~IoController() override;

    void init() override;
    IoAlgorithm* ioAlgorithm() const { return m_ioAlgorithm; }

private:
    IoAlgorithm* m_ioAlgorithm;
};
}    // namespace Revududu
