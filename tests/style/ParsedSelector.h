#pragma once

#include "style/Selector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Revududu::Testing
{
/// The selector of the text, which must parse (a failure is reported and gives the empty
/// selector).
inline RivizedPlugin::Selector parsed(const std::string& text)
{
    std::optional<RivizedPlugin::Selector> selector = RivizedPlugin::Selector::parse(text);
    EXPECT_TRUE(selector) << text;
    return selector.value_or(RivizedPlugin::Selector());
}
}    // namespace Revududu::Testing
