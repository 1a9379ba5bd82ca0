/*
 * Files algorithm classes as descriptors and creates instances from them on request. Registration
 * passes through identifierToFile and then file; creation looks up a descriptor, calls its
 * creator, and that ends in finishCreation, which equips the new instance. Lookups and listings
 * ask the front factories before this factory's own descriptors, and the compatibility queries
 * filter those listings, so precedence is decided in algorithmDescriptor and algorithmDescriptors
 * alone.
 */
#include "platform/algo/AlgorithmFactory.h"

#include "platform/core/Log.h"
#include "platform/core/String.h"

namespace Revududu
{
AlgorithmFactory::AlgorithmFactory(std::string name, bool isPublic)
    : m_name(std::move(name))
    , m_isPublic(isPublic)
{
}

AlgorithmFactory::~AlgorithmFactory() = default;

std::optional<std::string> AlgorithmFactory::identifierToFile(std::string identifier) const
{
    // The prefix is applied before the duplicate test, so full identifiers are compared: with
    // prefix "lib", "smooth" is tested and filed as "lib.smooth".
    if (!m_prefix.empty())
        identifier = m_prefix + "." + identifier;
    // Only this factory's own descriptors are searched. An identifier that a front factory knows
    // can still be filed here, but lookups then find the front one.
    for (const Descriptor& descriptor : m_descriptors)
    {
        if (descriptor.identifier != identifier)
            continue;
        Log::logLazily(Log::Warning, "AlgorithmFactory", [&] { return "Algorithm already registered: " + identifier; });
        return std::nullopt;
    }
    return identifier;
}

void AlgorithmFactory::file(Descriptor descriptor, std::type_index type)
{
    // The identifier is read here before the descriptor is moved away below. A class filed under
    // two identifiers keeps both descriptors, while the type map remembers just the later one.
    m_typeMap.insert_or_assign(type, descriptor.identifier);
    m_descriptors.push_back(std::move(descriptor));
}

void AlgorithmFactory::logCreationFailure(const std::string& name, const char* what)
{
    Log::logLazily(Log::Error, "", [&] { return "Cannot create algorithm " + name + ": " + what; });
}

// Expects a non-null algorithm; the creator returns early when the data did not suit the class.
std::unique_ptr<Algorithm> AlgorithmFactory::finishCreation(std::unique_ptr<Algorithm> algorithm,
                                                            const Registration& registration, const DataList& data)
{
    // The menu path's last part is what the user sees; messages keep the whole path.
    std::string displayName = registration.name;
    // "Filter;Smooth" is shown as "Smooth"; a name that yields no parts is kept whole.
    if (std::vector<std::string> parts = String::split(registration.name, ";"); !parts.empty())
        displayName = parts.back();
    algorithm->setFactoryInfo(Algorithm::FactoryInfo(registration.identifier, displayName, data));
    if (auto* io = dynamic_cast<IoAlgorithm*>(algorithm.get()))
        io->configureFromGlobalSettings();
    // Applied after the global I/O settings, so that the configuration given at registration has
    // the last word.
    if (registration.configuration)
        algorithm->configure(&*registration.configuration);
    return algorithm;
}

std::unique_ptr<Algorithm> AlgorithmFactory::instantiateAlgorithm(const std::string& identifier,
                                                                  const DataList& data) const
{
    const Descriptor* descriptor = algorithmDescriptor(identifier);
    return descriptor ? descriptor->creator(data) : nullptr;
}

std::unique_ptr<IoAlgorithm> AlgorithmFactory::instantiateIoAlgorithm(const std::string& identifier,
                                                                      const DataList& data) const
{
    const Descriptor* descriptor = algorithmDescriptor(identifier);
    // Testing isIo first avoids constructing an algorithm that would only be thrown away.
    if (!descriptor || !descriptor->isIo)
        return nullptr;
    std::unique_ptr<Algorithm> algorithm = descriptor->creator(data);
    // The cast comes before release(), so the algorithm stays owned if the cast fails. A null
    // result from the creator also casts to null and falls through to the final return.
    if (auto* io = dynamic_cast<IoAlgorithm*>(algorithm.get()))
    {
        algorithm.release();
        return std::unique_ptr<IoAlgorithm>(io);
    }
    return nullptr;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleDescriptors(const DataList& data) const
{
    std::vector<const Descriptor*> result;
    for (const Descriptor* descriptor : algorithmDescriptors())
        if (descriptor->compatibilityTest(data))
            result.push_back(descriptor);
    return result;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleIoDescriptors(const DataList& data) const
{
    std::vector<const Descriptor*> result;
    for (const Descriptor* descriptor : ioAlgorithmDescriptors())
        if (descriptor->compatibilityTest(data))
            result.push_back(descriptor);
    return result;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::compatibleIoDescriptors(
    const std::string& path) const
{
    std::vector<const Descriptor*> result;
    for (const Descriptor* descriptor : ioAlgorithmDescriptors())
    {
        // A reader is built for each descriptor just to be asked, and destroyed at the end of the
        // iteration. Classes that refuse an empty data list give null here and are left out.
        std::unique_ptr<IoAlgorithm> reader = instantiateIoAlgorithm(descriptor->identifier, DataList());
        if (reader && reader->ioMode() == IoAlgorithm::IoMode::Read && reader->canLoad(path))
            result.push_back(descriptor);
    }
    return result;
}

const AlgorithmFactory::Descriptor* AlgorithmFactory::algorithmDescriptor(const std::string& identifier) const
{
    // The call is recursive: a front factory searches its own front factories before its own
    // descriptors, and the first match wins.
    for (const auto& front : m_frontFactories)
        if (const Descriptor* descriptor = front->algorithmDescriptor(identifier))
            return descriptor;
    for (const Descriptor& descriptor : m_descriptors)
        if (descriptor.identifier == identifier)
            return &descriptor;
    return nullptr;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::algorithmDescriptors() const
{
    std::vector<const Descriptor*> result;
    for (const auto& front : m_frontFactories)
    {
        // Listed in the same order in which algorithmDescriptor searches. An identifier known to
        // both a front factory and this one appears twice, the front one first.
        std::vector<const Descriptor*> theirs = front->algorithmDescriptors();
        result.insert(result.end(), theirs.begin(), theirs.end());
    }
    for (const Descriptor& descriptor : m_descriptors)
        result.push_back(&descriptor);
    return result;
}

std::vector<const AlgorithmFactory::Descriptor*> AlgorithmFactory::ioAlgorithmDescriptors() const
{
    std::vector<const Descriptor*> result;
    for (const Descriptor* descriptor : algorithmDescriptors())
        if (descriptor->isIo)
            result.push_back(descriptor);
    return result;
}

void AlgorithmFactory::addAlgorithmFactoryToFront(std::unique_ptr<AlgorithmFactory> factory)
{
    // Inserting at the beginning makes the factory added last the first one asked: adding A and
    // then B gives the order B, A. A null factory is ignored.
    if (factory && factory.get() != this)
        m_frontFactories.insert(m_frontFactories.begin(), std::move(factory));
}

std::optional<std::string> AlgorithmFactory::registeredIdentifier(std::type_index type) const
{
    // Front factories are not consulted, so a class registered only with one of them gives no
    // identifier here.
    if (auto it = m_typeMap.find(type); it != m_typeMap.end())
        return it->second;
    return std::nullopt;
}
}    // namespace Revududu
