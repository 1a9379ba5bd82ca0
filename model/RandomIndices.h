#pragma once

#include "platform/core/RandomGenerator.h"

#include <set>

namespace Revududu::RivizedPluginUtils
{
/// k distinct indices drawn uniformly from 0 .. n - 1, in ascending order, to thin out a point
/// set. The result depends only on the generator's draws, so a generator seeded alike gives
/// the same subset.
///
/// n = 0 gives the empty set and k >= n all n indices, without drawing. Otherwise, when more
/// than half are wanted, indices drawn from the full set are removed until k remain; else drawn
/// indices are collected until k are held. A negative n or k (outside the callers' contract)
/// gives the empty set with a warning.
std::set<int> getRandomIndices(int n, int k, Random::Generator& generator);
}    // namespace Revududu::RivizedPluginUtils
