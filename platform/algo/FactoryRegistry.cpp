/*
 * Owns the factories that libraries add and answers questions across all of them. Added factories
 * go to the end of their list and into the host journal. Queries then walk a list in the order of
 * registration, either gathering the answers of its factories or stopping at the first that has
 * one. The whole content can be taken out and put back later.
 */
#include "platform/algo/FactoryRegistry.h"

#include "platform/core/HostJournal.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Revududu
{
namespace
{
// Annotation factories have no name of their own; the journal shows their class.
std::string className(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle() returns a buffer from malloc(), so it is released with std::free. If it
    // fails, the mangled name is used.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? name.get() : type.name();
}

template <class T>
std::vector<T*> pointers(const std::vector<std::unique_ptr<T>>& owned)
{
    std::vector<T*> result;
    for (const auto& p : owned)
        result.push_back(p.get());
    return result;
}
}    // namespace

FactoryRegistry& FactoryRegistry::get()
{
    static FactoryRegistry registry;
    return registry;
}

void FactoryRegistry::addAlgorithmFactory(std::unique_ptr<AlgorithmFactory> factory)
{
    if (!factory)
        return;
    // Recorded before the move below, which leaves the pointer null.
    HostJournal::record("AlgorithmFactory", factory->name());
    m_factories.algorithm.push_back(std::move(factory));
}

void FactoryRegistry::addAlgorithmControllerFactory(std::unique_ptr<AlgorithmControllerFactory> factory)
{
    if (!factory)
        return;
    HostJournal::record("AlgorithmControllerFactory", factory->name());
    m_factories.controller.push_back(std::move(factory));
}

void FactoryRegistry::addDataAnnotationFactory(std::unique_ptr<DataAnnotationFactory> factory)
{
    if (!factory)
        return;
    // typeid on a reference to a polymorphic object gives its dynamic type, so the journal shows
    // the derived class.
    const DataAnnotationFactory& added = *factory;
    HostJournal::record("DataAnnotationFactory", className(typeid(added)));
    m_factories.annotation.push_back(std::move(factory));
}

std::vector<AlgorithmFactory*> FactoryRegistry::algorithmFactories() const
{
    return pointers(m_factories.algorithm);
}

std::vector<AlgorithmControllerFactory*> FactoryRegistry::algorithmControllerFactories() const
{
    return pointers(m_factories.controller);
}

std::vector<DataAnnotationFactory*> FactoryRegistry::dataAnnotationFactories() const
{
    return pointers(m_factories.annotation);
}

std::vector<const AlgorithmFactory::Descriptor*> FactoryRegistry::algorithmDescriptors() const
{
    std::vector<const AlgorithmFactory::Descriptor*> result;
    for (const auto& factory : m_factories.algorithm)
    {
        std::vector<const AlgorithmFactory::Descriptor*> theirs = factory->algorithmDescriptors();
        result.insert(result.end(), theirs.begin(), theirs.end());
    }
    return result;
}

// When two factories know the same identifier, the one registered first wins.
const AlgorithmFactory::Descriptor* FactoryRegistry::algorithmDescriptor(const std::string& identifier) const
{
    for (const auto& factory : m_factories.algorithm)
        if (const AlgorithmFactory::Descriptor* descriptor = factory->algorithmDescriptor(identifier))
            return descriptor;
    return nullptr;
}

std::vector<const AlgorithmFactory::Descriptor*> FactoryRegistry::compatibleIoDescriptors(const std::string& path) const
{
    std::vector<const AlgorithmFactory::Descriptor*> result;
    for (const auto& factory : m_factories.algorithm)
    {
        std::vector<const AlgorithmFactory::Descriptor*> theirs = factory->compatibleIoDescriptors(path);
        result.insert(result.end(), theirs.begin(), theirs.end());
    }
    return result;
}

// Asks the factories in turn and returns the first controller made, so a later factory that also
// fits the algorithm is not asked.
AlgorithmController* FactoryRegistry::createAlgorithmController(Algorithm* algorithm) const
{
    if (!algorithm)
        return nullptr;
    for (const auto& factory : m_factories.controller)
        if (AlgorithmController* controller = factory->create(algorithm))
            return controller;
    return nullptr;
}

// Destroys the factories, so pointers to them from the getters must not be used afterwards.
void FactoryRegistry::clear()
{
    m_factories.annotation.clear();
    m_factories.controller.clear();
    m_factories.algorithm.clear();
}

FactoryRegistry::Factories FactoryRegistry::take()
{
    // Leaves the registry empty without destroying anything: pointers to the factories stay valid
    // as long as the returned value lives.
    return std::exchange(m_factories, Factories{});
}

void FactoryRegistry::restore(Factories factories)
{
    // Clearing first destroys the present factories in the order clear() sets, not in the order
    // the assignment would replace the lists. Nothing is recorded in the journal again.
    clear();
    m_factories = std::move(factories);
}
}    // namespace Revududu
