/*
 * Supplies the host with the panel for mesh-to-X-ray registrations, through a factory that is
 * entered in the host's registry.
 */
#include "platform/ct/ui/ControllerFactory.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/ui/Mesh2D3DRegistrationController.h"

#include <algorithm>

namespace Revududu::CT
{
ControllerFactory::ControllerFactory()
    : AlgorithmControllerFactory("CT")
{
}

AlgorithmController* ControllerFactory::create(Algorithm* algorithm) const
{
    // The cast also accepts derived classes, and a null algorithm ends in the null return below.
    if (auto* registration = dynamic_cast<Mesh2D3DRegistrationAlgorithm*>(algorithm))
        return new Mesh2D3DRegistrationController(*registration);
    return nullptr;
}

void ControllerFactory::registerWithHost()
{
    FactoryRegistry& registry = FactoryRegistry::get();
    const auto factories = registry.algorithmControllerFactories();
    // An earlier registration is recognised by its type, so the check needs no flag of its own.
    if (std::none_of(factories.begin(), factories.end(),
                     [](const AlgorithmControllerFactory* f) { return dynamic_cast<const ControllerFactory*>(f); }))
        registry.addAlgorithmControllerFactory(std::make_unique<ControllerFactory>());
}
}    // namespace Revududu::CT
