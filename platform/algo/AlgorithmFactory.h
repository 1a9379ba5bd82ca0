#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/core/Flags.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Revududu
{
/// The algorithms a library offers the host, each under an identifier and a menu path whose
/// ';'-separated parts end with the display name. For the data the user selected, the host asks
/// which algorithms accept them and creates one; the factory keeps only descriptors, never
/// algorithm instances.
///
/// Every registered class T provides
///     static bool createCompatible(const DataList& data, Algorithm** out);
/// (or takes the list by value): true exactly when the data suit T; with a non-null `out` and a
/// true result it stores a new T there that the caller owns; a null `out` only tests.
///
/// Factories added with addAlgorithmFactoryToFront are owned by this one and take precedence:
/// their descriptors come first in every query, and an identifier they know is created by them.
///
/// The host owns the factories that libraries hand it (FactoryRegistry); descriptors live as
/// long as their factory. The identifier prefix is empty unless a host factory sets one.
class AlgorithmFactory
{
public:
    struct Descriptor
    {
        /// What the host may know about an algorithm beyond its data test; no bit is defined
        /// yet, and every registration passes none.
        enum AlgorithmAttributes : std::uint32_t
        {
            NoAttributes = 0,
        };
        using Creator = std::function<std::unique_ptr<Algorithm>(const DataList&)>;
        using CompatibilityTest = std::function<bool(const DataList&)>;

        std::string identifier;
        std::string name;
        Flags<AlgorithmAttributes> attributes;
        bool isIo = false;
        /// A configured new algorithm for the data, or null when they do not suit it.
        Creator creator;
        /// Whether the data suit the algorithm; creates nothing.
        CompatibilityTest compatibilityTest;
    };

    AlgorithmFactory(std::string name, bool isPublic = true);
    virtual ~AlgorithmFactory();
    AlgorithmFactory(const AlgorithmFactory&) = delete;
    AlgorithmFactory& operator=(const AlgorithmFactory&) = delete;

    const std::string& name() const { return m_name; }
    bool isPublic() const { return m_isPublic; }
    const std::string& prefix() const { return m_prefix; }

    /// Files class T under the identifier (prefixed when the factory has a prefix) and the
    /// name. A duplicate identifier is refused with a warning and changes nothing.
    template <class T>
        requires std::derived_from<T, Algorithm>
    void registerAlgorithm(std::string identifier, std::string name,
                           Flags<Descriptor::AlgorithmAttributes> attributes = {},
                           std::optional<Properties> configuration = std::nullopt);

    /// A new algorithm of that identifier for the data (the caller owns it), or null when no
    /// descriptor has that identifier or the data do not suit it.
    virtual std::unique_ptr<Algorithm> instantiateAlgorithm(const std::string& identifier, const DataList& data) const;
    /// As instantiateAlgorithm, for I/O descriptors only.
    virtual std::unique_ptr<IoAlgorithm> instantiateIoAlgorithm(const std::string& identifier,
                                                                const DataList& data) const;
    /// The descriptors (I/O ones included) whose compatibility test accepts the data.
    virtual std::vector<const Descriptor*> compatibleDescriptors(const DataList& data) const;
    /// The I/O descriptors whose compatibility test accepts the data (what can write them).
    virtual std::vector<const Descriptor*> compatibleIoDescriptors(const DataList& data) const;
    /// The I/O descriptors that can read the file: each is created for an empty data list and
    /// asked canLoad(path) when it is in read mode.
    virtual std::vector<const Descriptor*> compatibleIoDescriptors(const std::string& path) const;
    /// The descriptor of that identifier, or null.
    virtual const Descriptor* algorithmDescriptor(const std::string& identifier) const;
    /// Every descriptor, in registration order.
    virtual std::vector<const Descriptor*> algorithmDescriptors() const;
    virtual std::vector<const Descriptor*> ioAlgorithmDescriptors() const;
    /// Takes ownership of another factory whose descriptors take precedence over this one's.
    virtual void addAlgorithmFactoryToFront(std::unique_ptr<AlgorithmFactory> factory);

    /// The identifier the class was last registered under, or none.
    std::optional<std::string> registeredIdentifier(std::type_index type) const;

protected:
    void setPrefix(std::string prefix) { m_prefix = std::move(prefix); }

private:
    /// What a creator captured at registration.
    struct Registration
    {
        std::string identifier;
        std::string name;
        std::optional<Properties> configuration;
    };

    /// Applies the identifier prefix and refuses (with the warning) an identifier already filed;
    /// the identifier to file, or none.
    std::optional<std::string> identifierToFile(std::string identifier) const;
    void file(Descriptor descriptor, std::type_index type);
    static void logCreationFailure(const std::string& name, const char* what);
    /// Factory information, global I/O settings and registered configuration of a new algorithm.
    static std::unique_ptr<Algorithm> finishCreation(std::unique_ptr<Algorithm> algorithm,
                                                     const Registration& registration, const DataList& data);

    std::string m_name;
    bool m_isPublic;
    std::vector<std::unique_ptr<AlgorithmFactory>> m_frontFactories;
    // Released in the reverse of this order: type map, descriptors, prefix.
    std::string m_prefix;
    std::vector<Descriptor> m_descriptors;
    std::unordered_map<std::type_index, std::string> m_typeMap;
};

template <class T>
    requires std::derived_from<T, Algorithm>
void AlgorithmFactory::registerAlgorithm(std::string identifier, std::string name,
                                         Flags<Descriptor::AlgorithmAttributes> attributes,
                                         std::optional<Properties> configuration)
{
    std::optional<std::string> filed = identifierToFile(std::move(identifier));
    if (!filed)
        return;
    Registration registration{*filed, name, std::move(configuration)};
    Descriptor::Creator creator = [registration = std::move(registration)](const DataList& data) {
        // Owns whatever createCompatible stored, so that an algorithm allocated before a throw
        // is released, whichever exception it is.
        std::unique_ptr<Algorithm> created;
        {
            Algorithm* out = nullptr;
            struct Adopt
            {
                Algorithm*& out;
                std::unique_ptr<Algorithm>& created;
                ~Adopt() { created.reset(out); }
            } adopt{out, created};
            try
            {
                T::createCompatible(data, &out);
            }
            catch (const std::exception& e)
            {
                logCreationFailure(registration.name, e.what());
                return std::unique_ptr<Algorithm>();
            }
        }
        if (!created)
            return created;
        return finishCreation(std::move(created), registration, data);
    };
    Descriptor::CompatibilityTest test = [](const DataList& data) {
        return static_cast<bool>(T::createCompatible(data, nullptr));
    };
    file(Descriptor{*filed, std::move(name), attributes, std::derived_from<T, IoAlgorithm>, std::move(creator),
                    std::move(test)},
         std::type_index(typeid(T)));
}
}    // namespace Revududu
