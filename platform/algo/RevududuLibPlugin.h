#pragma once

#include "platform/algo/AlgorithmControllerFactory.h"
#include "platform/algo/AlgorithmFactory.h"
#include "platform/algo/DataAnnotationFactory.h"
#include "platform/algo/PluginBase.h"

#include <memory>

namespace Revududu
{
/// Base of plug-ins that bring algorithms: hands their factories to the host.
class RevududuLibPlugin : public PluginBase
{
protected:
    /// Moves the three factories into the host's factory registry; the handles are left empty.
    void registerFactories(std::unique_ptr<AlgorithmFactory> algorithms,
                           std::unique_ptr<AlgorithmControllerFactory> controllers,
                           std::unique_ptr<DataAnnotationFactory> annotations);
};
}    // namespace Revududu
