/*
 * Checks that compile_switch hands a run-time index to the callable as a compile-time constant,
 * which std::get needs, and yields zero when no listed value matches.
 */
#include "imagemath/CompileSwitch.h"

#include <gtest/gtest.h>

#include <array>

using Revududu::ImageMath::internal::compile_switch;

TEST(CompileSwitchTest, CallsTheCaseOfTheMatchingValueElseGivesZero)
{
    const std::array<double, 3> operands = {1.5, 2.5, 3.5};
    auto pick = [&](auto index) { return std::get<decltype(index)::value>(operands); };
    for (unsigned long i = 0; i < 3; ++i)
        EXPECT_EQ(compile_switch(i, std::make_integer_sequence<unsigned long, 3>{}, pick), operands[i]);
    EXPECT_EQ(compile_switch(7ul, std::make_integer_sequence<unsigned long, 3>{}, pick), 0.0);
}
