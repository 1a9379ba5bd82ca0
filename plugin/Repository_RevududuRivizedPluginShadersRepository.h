#pragma once

#include "platform/core/MonoCypher.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Resource.h"
#include "plugin/StoredShaderResource.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace RivizedPlugin
{
/// The resource repository "RevududuRivizedPluginShadersRepository": serves the plug-in's
/// fragment-shader sources ("ApplyASCDeformation.frag", "MeshXRay3D.frag") to the host, which
/// hands it requests for "RevududuRivizedPluginShadersRepository/<file name>" with the file
/// name alone.
///
/// The sources are stored enciphered in the library and deciphered with the repository's key
/// on every query; nothing is cached. Bytes that do not decipher give no result and an error in
/// "Core.Resource.Repository". The table and the key do not change after construction, so the
/// queries may run on any thread at the same time. The repository does not own the stored
/// bytes. Destroying it withdraws it from the host.
class Repository_RevududuRivizedPluginShadersRepository : public Revududu::Resource::Repository,
                                                           Revududu::Utils::NotCopyable
{
public:
    /// Serves the shader sources embedded in the library.
    Repository_RevududuRivizedPluginShadersRepository();
    /// Serves `resources` instead, which must outlive the repository (tests hand it altered bytes).
    explicit Repository_RevududuRivizedPluginShadersRepository(std::span<const StoredShaderResource> resources);
    ~Repository_RevududuRivizedPluginShadersRepository() override;

    /// "RevududuRivizedPluginShadersRepository".
    std::string name() const override;
    /// Whether a resource has exactly this file name (case-sensitive, no repository prefix).
    bool contains(std::string_view fileName) const override;
    /// The deciphered bytes of the resource; nothing for an unknown name (silently) or for bytes
    /// that do not decipher (with an error logged).
    std::optional<Revududu::ByteBuffer> query(std::string_view fileName) const override;

private:
    std::unordered_map<std::string, std::vector<Revududu::ByteBufferView>> m_resources;
    Revududu::Cryptography::MonoCypher::Key m_key;
};
}    // namespace RivizedPlugin
