#pragma once

#include "platform/algo/AlgorithmControllerFactory.h"
#include "platform/algo/AlgorithmFactory.h"
#include "platform/algo/DataAnnotationFactory.h"

#include <memory>
#include <vector>

namespace Revududu
{
/// The host's process-wide store of the factories that libraries hand over.
class FactoryRegistry
{
public:
    static FactoryRegistry& get();

    void addAlgorithmFactory(std::unique_ptr<AlgorithmFactory> factory);
    void addAlgorithmControllerFactory(std::unique_ptr<AlgorithmControllerFactory> factory);
    void addDataAnnotationFactory(std::unique_ptr<DataAnnotationFactory> factory);

    std::vector<AlgorithmFactory*> algorithmFactories() const;
    std::vector<AlgorithmControllerFactory*> algorithmControllerFactories() const;
    std::vector<DataAnnotationFactory*> dataAnnotationFactories() const;

    /// Destroys every factory; a host does this before it unloads the libraries that made them.
    void clear();

private:
    FactoryRegistry() = default;

    std::vector<std::unique_ptr<AlgorithmFactory>> m_algorithmFactories;
    std::vector<std::unique_ptr<AlgorithmControllerFactory>> m_controllerFactories;
    std::vector<std::unique_ptr<DataAnnotationFactory>> m_annotationFactories;
};
}    // namespace Revududu
