#pragma once

#include "platform/core/Log.h"
#include "platform/core/Resource.h"
#include "platform/core/ScopedLogCapture.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"

#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Serves the plug-in's shaders for its lifetime, as the loaded plug-in does.
class ShaderRepository
{
public:
    ShaderRepository() { Resource::addRepository(&m_repository); }

private:
    RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository m_repository;
};

/// The texts logged at `level` in the category of applying collection deformations to images.
inline std::vector<std::string> applyMessages(const ScopedLogCapture& log, int level)
{
    std::vector<std::string> texts;
    for (const Log::Message& message : log.messages(level))
        if (message.category == "RivizedPlugin.ApplyASCDeformation")
            texts.push_back(message.text);
    return texts;
}
}    // namespace Revududu::Testing
