#pragma once

#include <set>
#include <string>

namespace Revududu
{
class DataComponentList;

/// Restyling of the GL objects that a store visualiser keeps for the stores of a P: one key's
/// object, or all of them, with the data components, pseudo-classes and shown object given.
template <class P>
class KeyValueStoreVisualizerBase
{
public:
    virtual ~KeyValueStoreVisualizerBase() = default;

    virtual void update(const std::string& key, DataComponentList& dataComponents,
                        const std::set<std::string>& pseudoClasses, const P& object) = 0;
    virtual void updateAll(DataComponentList& dataComponents, const std::set<std::string>& pseudoClasses,
                           const P& object) = 0;
};
}    // namespace Revududu
