#pragma once

#include "platform/algo/DataDisplayHandler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
/// The host's registry of display-handler creators, by identifier.
class DataDisplayHandlerFactory
{
public:
    using Creator = std::function<std::unique_ptr<DataDisplayHandler>()>;

    /// Files a creator under an identifier, replacing an earlier one.
    static void registerHandler(const std::string& id, Creator creator);
    /// A new handler of that identifier, or null.
    static std::unique_ptr<DataDisplayHandler> create(const std::string& id);
    /// The registered identifiers, in registration order.
    static std::vector<std::string> ids();
};
}    // namespace Revududu
