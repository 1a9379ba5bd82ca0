/*
 * Runs a table of texts through String::split and compares the pieces under no option, trimming,
 * skipping empty pieces, and both.
 */
#include "platform/core/StringSplit.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(StringSplitTest, SplitsAtEverySeparatorUnderTheOptions)
{
    using Pieces = std::vector<std::string>;
    struct Case
    {
        std::string text;
        std::string separator;
        String::SplitOptions options;
        Pieces pieces;
    };
    const String::SplitOptions none;
    const String::SplitOptions skip(String::SkipEmpty);
    const String::SplitOptions trimSkip = String::SplitOptions(String::Trim) | String::SkipEmpty;
    // Trimming comes before skipping: " a , \t, b\n" has a middle piece of blanks only, which
    // becomes empty and is then dropped when both options are set. An empty separator splits
    // nothing, and an empty text gives one empty piece unless those are skipped.
    const Case cases[] = {
        {"IO;Rivized;ASC File", ";", none, {"IO", "Rivized", "ASC File"}},
        {"Plain", ";", none, {"Plain"}},
        {"", ";", none, {""}},
        {"", ";", skip, {}},
        {";a;;b;", ";", none, {"", "a", "", "b", ""}},
        {";a;;b;", ";", skip, {"a", "b"}},
        {" a , \t, b\n", ",", String::SplitOptions(String::Trim), {"a", "", "b"}},
        {" a , \t, b\n", ",", trimSkip, {"a", "b"}},
        {"a::b:c", "::", none, {"a", "b:c"}},
        {"a;b", "", none, {"a;b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " | " + c.separator);
        EXPECT_EQ(String::split(c.text, c.separator, c.options), c.pieces);
    }
}
