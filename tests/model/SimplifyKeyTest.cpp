/*
 * Checks, as a table of keys and results, how simplifyKey turns dotted keys into readable text.
 */
#include "model/SimplifyKey.h"

#include <gtest/gtest.h>

using Revududu::Keys::simplifyKey;

TEST(SimplifyKeyTest, DisplayTexts)
{
    // The accented key is split into two literals because B and a are hex digits and would
    // otherwise extend the \xa9 escape.
    const std::pair<std::string, std::string> cases[] = {
        {"Revududu.Spine.Vertebra.LeftPedicle.Center", "Spine -> Vertebra -> Left pedicle -> Center"},
        {"Revududu.Ribs.RightRib10", "Ribs -> Right rib10"},
        {"Revududu.RegistrationDescriptor", "Registration descriptor"},
        {"L1", "L1"},
        {"myKey", "My key"},
        {"", ""},
        {"   ", "   "},
        {"  spine", "Spine"},
        {"ABc", "A bc"},
        {"Spine..Disc", "Spine ->  -> Disc"},
        {"a.Revududu.b", "A -> b"},
        {".Spine", ".Spine"},
        {"\tTab", "\t tab"},
        {"caf\xc3\xa9" "Bar", "Caf\xc3\xa9" " bar"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(simplifyKey(key), expected) << "key '" << key << "'";
}
