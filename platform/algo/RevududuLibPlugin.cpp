/*
 * Passes a plug-in's three factories on to the registry that FactoryRegistry::get() returns:
 * algorithms, then controllers, then annotations.
 */
#include "platform/algo/RevududuLibPlugin.h"

#include "platform/algo/FactoryRegistry.h"

namespace Revududu
{
// The handles come by value, so a caller has to std::move them in.
void RevududuLibPlugin::registerFactories(std::unique_ptr<AlgorithmFactory> algorithms,
                                          std::unique_ptr<AlgorithmControllerFactory> controllers,
                                          std::unique_ptr<DataAnnotationFactory> annotations)
{
    FactoryRegistry& registry = FactoryRegistry::get();
    registry.addAlgorithmFactory(std::move(algorithms));
    registry.addAlgorithmControllerFactory(std::move(controllers));
    registry.addDataAnnotationFactory(std::move(annotations));
}
}    // namespace Revududu
