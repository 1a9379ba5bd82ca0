/*
 * Looks up embedded, enciphered resources by file name and deciphers them on request. The
 * constructor builds a table from file name to views of the stored bytes and keeps the key beside
 * it. query() finds the entry, gathers its bytes into one buffer and deciphers that buffer with
 * the key.
 */
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"

#include "platform/core/Log.h"
#include "plugin/ShaderRepositoryKey.h"

namespace RivizedPlugin
{
Repository_RevududuRivizedPluginShadersRepository::Repository_RevududuRivizedPluginShadersRepository()
    : Repository_RevududuRivizedPluginShadersRepository(storedShaderResources())
{
}

Repository_RevududuRivizedPluginShadersRepository::Repository_RevududuRivizedPluginShadersRepository(
    std::span<const StoredShaderResource> resources)
    : m_key(shaderRepositoryKey())
{
    // try_emplace keeps the first entry when two resources share a file name, and a later one is
    // ignored. Each entry starts with a single view onto the stored bytes, not a copy.
    for (const StoredShaderResource& resource : resources)
        m_resources.try_emplace(std::string(resource.fileName),
                                std::vector{Revududu::ByteBufferView(resource.data, resource.size)});
}

// The host's base part withdraws the repository from the host.
Repository_RevududuRivizedPluginShadersRepository::~Repository_RevududuRivizedPluginShadersRepository() = default;

std::string Repository_RevududuRivizedPluginShadersRepository::name() const
{
    return "RevududuRivizedPluginShadersRepository";
}

bool Repository_RevududuRivizedPluginShadersRepository::contains(std::string_view fileName) const
{
    return m_resources.contains(std::string(fileName));
}

std::optional<Revududu::ByteBuffer> Repository_RevududuRivizedPluginShadersRepository::query(
    std::string_view fileName) const
{
    const auto entry = m_resources.find(std::string(fileName));
    if (entry == m_resources.end())
        return std::nullopt;

    // Several views of one name are joined in their order, so that deciphering sees one continuous
    // buffer.
    const std::vector<Revududu::ByteBufferView>& views = entry->second;
    Revududu::ByteBuffer stored;
    if (views.size() == 1)
        stored = views.front().copy();
    else
        for (const Revududu::ByteBufferView& view : views)
            stored.insert(stored.end(), view.data(), view.data() + view.size());

    if (auto plain = Revududu::Cryptography::MonoCypher::decrypt(stored, m_key))
        return plain;
    Revududu::Log::logLazily(Revududu::Log::Error, "Core.Resource.Repository", [&] {
        return "Error during decryption of resource " + std::string(fileName) + " from repository " + name();
    });
    return std::nullopt;
}
}    // namespace RivizedPlugin
