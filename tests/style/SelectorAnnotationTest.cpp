/*
 * Checks which annotation arguments convert to int: surrounding blanks are allowed, while a plus
 * sign, trailing text or overflow gives nothing.
 */
#include "style/SelectorAnnotation.h"

#include <gtest/gtest.h>

using namespace RivizedPlugin;

TEST(SelectorAnnotationTest, ArgumentsReadAsIntegersOnlyWhenWhollyDecimal)
{
    const SelectorAnnotation annotation{
        "ids", {"7", " -12\t", "+3", "4x", "", "2147483647", "2147483648", "-2147483648", "1 2", "0x10"}};
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
    const std::vector<std::optional<int>> expected = {7, -12, std::nullopt, std::nullopt, std::nullopt, 2147483647,
                                                      std::nullopt, -2147483647 - 1, std::nullopt, std::nullopt};
    EXPECT_EQ(annotation.argsAsInts(), expected);
}
