#include "plugin/RivizedPlugin.h"

#include "platform/core/Resource.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"

#include <utility>

namespace RivizedPlugin
{
RivizedPlugin::RivizedPlugin() = default;

RivizedPlugin::~RivizedPlugin()
{
    // The member is null before the repository goes, whose destruction withdraws it from the host.
    std::exchange(m_shaderRepository, nullptr).reset();
}

const char* RivizedPlugin::id()
{
    return "Revududu.Rivized";
}

std::string RivizedPlugin::author() const
{
    return RIVIZED_AUTHOR;
}

std::string RivizedPlugin::description() const
{
    return "Plugin for working structured representations of anatomical structures.";
}

int RivizedPlugin::init()
{
    announceShaderRepository();
    return 0;
}

void RivizedPlugin::announceShaderRepository()
{
    // A repeated init replaces the repository: the new one is stored before the old one is
    // deleted (and so withdrawn), then the new one is announced.
    auto repository = std::make_unique<Repository_RevududuRivizedPluginShadersRepository>();
    std::exchange(m_shaderRepository, std::move(repository)).reset();
    Revududu::Resource::addRepository(m_shaderRepository.get());
}
}    // namespace RivizedPlugin
