#pragma once

#include "platform/algo/AlgorithmControllerFactory.h"

namespace RivizedPlugin
{
/// The controller factory the plug-in hands to the host: builds the panel of each of the
/// plug-in's algorithms that has one, chosen by the algorithm's class. The host owns the
/// factory once it is handed over, and every controller it creates.
class RivizedControllerFactory : public Revududu::AlgorithmControllerFactory
{
public:
    RivizedControllerFactory();
    ~RivizedControllerFactory() override;

    /// A new controller for the algorithm (the caller owns it); null for a null algorithm and
    /// for an algorithm this factory has no controller for (among them the set combination,
    /// the set splitting and the clearing, which run without a panel).
    Revududu::AlgorithmController* create(Revududu::Algorithm* algorithm) const override;
};
}    // namespace RivizedPlugin
