/*
 * Reaches the wanted subset by whichever of collecting or removing needs fewer distinct draws, so
 * repeated draws stay infrequent.
 */
#include "model/RandomIndices.h"

#include "platform/core/Log.h"

#include <fmt/format.h>

namespace Revududu::RivizedPluginUtils
{
std::set<int> getRandomIndices(int n, int k, Random::Generator& generator)
{
    std::set<int> indices;
    if (n < 0 || k < 0)
    {
        Log::logLazily(Log::Warning, "", [&] {
            return fmt::format("getRandomIndices: cannot draw {} of {} indices, returning none", k, n);
        });
        return indices;
    }
    if (n == 0)
        return indices;
    if (k >= n)
    {
        for (int i = 0; i < n; ++i)
            indices.insert(indices.end(), i);
        return indices;
    }
    // The product is taken in 64 bits because 2 * k can overflow an int. With n = 10, k = 5 still
    // collects and k = 6 removes four.
    if (n < 2 * static_cast<long long>(k))
    {
        for (int i = 0; i < n; ++i)
            indices.insert(indices.end(), i);
        // A repeated draw erases nothing, so the set's size ends the loop, not a number of draws.
        while (static_cast<int>(indices.size()) > k)
            indices.erase(static_cast<int>(generator.getUniformInteger(0, n - 1)));
        return indices;
    }
    while (static_cast<int>(indices.size()) < k)
        indices.insert(static_cast<int>(generator.getUniformInteger(0, n - 1)));
    return indices;
}
}    // namespace Revududu::RivizedPluginUtils
