#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Names of one length in one order, for tests of what the items of a group cost by their order.
struct NamesInOrder
{
    const char* order;
    std::vector<std::string> names;
};

/// `count` names of one length ("n100000", "n100001", ...), in ascending byte order, in
/// descending order and shuffled (the same every run).
inline std::vector<NamesInOrder> namesInThreeOrders(int count)
{
    std::vector<std::string> ascending;
    for (int i = 0; i < count; ++i)
        ascending.push_back("n" + std::to_string(100000 + i));
    std::vector<std::string> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261217));
    return {{"ascending", ascending}, {"descending", {ascending.rbegin(), ascending.rend()}}, {"random", shuffled}};
}
}    // namespace Revududu::Testing
