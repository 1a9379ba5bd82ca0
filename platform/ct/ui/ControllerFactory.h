#pragma once

#include "platform/algo/AlgorithmControllerFactory.h"

namespace Revududu::CT
{
/// The CT library's controllers: a Mesh2D3DRegistrationController for a
/// Mesh2D3DRegistrationAlgorithm, nothing for anything else.
class ControllerFactory : public AlgorithmControllerFactory
{
public:
    ControllerFactory();
    AlgorithmController* create(Algorithm* algorithm) const override;

    /// Hands a factory to the FactoryRegistry, once per process (later calls do nothing), as
    /// a host does when it loads the CT library.
    static void registerWithHost();
};
}    // namespace Revududu::CT
