#pragma once

#include "platform/core/CreatorRegistry.h"
#include "platform/data/DataComponentBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
/// The process-wide registry of data-component creators, by component id.
class DataComponentFactory
{
public:
    using Creator = std::function<std::unique_ptr<DataComponentBase>()>;

    static DataComponentFactory& get();

    /// Files a creator under an id, replacing an earlier one.
    void registerComponent(const std::string& id, Creator creator);
    /// A new component of that id, or null when none is registered.
    std::unique_ptr<DataComponentBase> create(const std::string& id) const;
    /// The registered ids, in registration order.
    std::vector<std::string> ids() const;

private:
    DataComponentFactory() = default;

    CreatorRegistry<Creator> m_creators;
};
}    // namespace Revududu
