#pragma once

#include <string>
#include <vector>

/// The process-wide list of the keys that source units register while the library loads, in
/// registration order, duplicates included (every unit that includes the standard keys
/// registers the whole catalogue once). Readers merge the duplicates (see KeyTree).
class KeyRegistry
{
public:
    static std::vector<std::string>& getRegistry()
    {
        static std::vector<std::string> registry;
        return registry;
    }

    /// Appends the key; always true.
    static bool registerKey(const std::string& key)
    {
        getRegistry().push_back(key);
        return true;
    }
};
