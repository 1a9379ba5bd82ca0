#pragma once

#include "platform/algo/RevududuFilePlugin.h"

#include <memory>
#include <vector>

namespace Revududu
{
/// The host's container file.
class RevududuFile
{
public:
    /// Takes ownership of a file plug-in; the host asks it for the blocks of its types.
    static void addPlugin(std::unique_ptr<RevududuFilePlugin> plugin);
    /// The plug-ins added so far, in order.
    static std::vector<RevududuFilePlugin*> plugins();
    /// Destroys every plug-in; a host does this before it unloads the libraries that made them.
    static void clearPlugins();
};
}    // namespace Revududu
