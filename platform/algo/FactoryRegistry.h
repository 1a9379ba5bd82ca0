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

    /// Every algorithm descriptor of every algorithm factory, factory by factory in the order
    /// they were added.
    std::vector<const AlgorithmFactory::Descriptor*> algorithmDescriptors() const;
    /// The descriptor of that identifier from the first factory that has one, or null.
    const AlgorithmFactory::Descriptor* algorithmDescriptor(const std::string& identifier) const;
    /// The I/O descriptors of every factory that can read the file.
    std::vector<const AlgorithmFactory::Descriptor*> compatibleIoDescriptors(const std::string& path) const;
    /// A new controller for the algorithm from the first controller factory that makes one (the
    /// caller owns it), or null; null for a null algorithm. A plain pointer, as the factories
    /// give it: controllers are user-interface classes (platform/ui), which this library does
    /// not know; the caller holds it in a std::unique_ptr<AlgorithmController>.
    AlgorithmController* createAlgorithmController(Algorithm* algorithm) const;

    /// Destroys every factory; a host does this before it unloads the libraries that made them.
    void clear();

    /// Every factory the registry holds, in the order they were added.
    struct Factories
    {
        std::vector<std::unique_ptr<AlgorithmFactory>> algorithm;
        std::vector<std::unique_ptr<AlgorithmControllerFactory>> controller;
        std::vector<std::unique_ptr<DataAnnotationFactory>> annotation;
    };
    /// Takes every factory out, leaving the registry empty: with restore(), a caller works with
    /// other factories for a while and then gives the libraries' own back.
    Factories take();
    /// Destroys the factories the registry holds and holds `factories` instead.
    void restore(Factories factories);

private:
    FactoryRegistry() = default;

    Factories m_factories;
};
}    // namespace Revududu
