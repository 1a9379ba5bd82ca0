#pragma once

#include "platform/algo/AlgorithmFactory.h"

namespace RivizedPlugin
{
/// The algorithm factory the plug-in hands to the host: offers the plug-in's nineteen
/// algorithms under their identifiers and menu paths, in menu order. It keeps descriptors only
/// (the host's factory base does); the host owns the factory once it is handed over.
class RivizedPluginFactory : public Revududu::AlgorithmFactory
{
public:
    /// Registers the nineteen algorithms.
    RivizedPluginFactory();
    ~RivizedPluginFactory() override;
};
}    // namespace RivizedPlugin
