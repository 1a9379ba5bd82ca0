#pragma once

#include "platform/algo/RevududuLibPlugin.h"

#include <memory>
#include <string>

namespace RivizedPlugin
{
class Repository_RevududuRivizedPluginShadersRepository;

/// The plug-in object the host creates after loading the library. init() performs every
/// registration through which the host and the plug-in's own registries learn of what the
/// plug-in offers; nothing is reachable before it runs.
///
/// The object owns the shader repository that init() announces to the host; its destruction
/// withdraws the repository. Everything else init() hands over belongs to the host.
class RivizedPlugin : public Revududu::RevududuLibPlugin
{
public:
    RivizedPlugin();
    ~RivizedPlugin() override;

    /// "Revududu.Rivized"; usable before any plug-in object exists.
    static const char* id();

    std::string author() const override;
    std::string description() const override;
    /// Performs the start-up registrations; always returns 0 (registries report refusals
    /// through their own log messages).
    int init() override;

    /// The repository announced by the last init(); null before.
    const Repository_RevududuRivizedPluginShadersRepository* shaderRepository() const
    {
        return m_shaderRepository.get();
    }

private:
    /// Hands the algorithm, controller and data-annotation factories to the host.
    void handOverFactories();
    /// The collections' display options, the display handlers of collections and sets, and
    /// the sets' display options.
    void registerDisplay();
    /// Hands the host the container-file plug-ins of collections and collection sets.
    void addFilePlugins();
    void announceShaderRepository();

    std::unique_ptr<Repository_RevududuRivizedPluginShadersRepository> m_shaderRepository;
};
}    // namespace RivizedPlugin
