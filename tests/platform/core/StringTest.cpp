#include "platform/core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Revududu::String::join;
using Revududu::String::replaceAllCopy;
namespace String = Revududu::String;

TEST(StringTest, ReplaceAllCopy)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"a_scalard0", "a_", "b_", "b_scalard0"},
        {"aaa", "a", "aa", "aaaaaa"},    // replaced text is not scanned again
        {"abab", "ab", "", ""},
        {"text", "", "x", "text"},       // nothing to look for
        {"text", "zz", "x", "text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replaceAllCopy(c.text, c.from, c.to), c.expected);
    }
}

TEST(StringTest, Join)
{
    struct Case
    {
        std::vector<std::string> items;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, ",", "a,b,c"},
        {{}, ",", ""},
        {{"", ""}, "-", "-"},
        {{""}, "-", ""},
        {{"a"}, ", ", "a"},
        {{"a", "", "b"}, "; ", "a; ; b"},
        {{"x", "y"}, "", "xy"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(join(c.items, c.separator), c.expected);
    }
    // As a message lists them.
    EXPECT_EQ(String::joinedWithAnd({}), "");
    EXPECT_EQ(String::joinedWithAnd({"a"}), "a");
    EXPECT_EQ(String::joinedWithAnd({"a", "b"}), "a and b");
    EXPECT_EQ(String::joinedWithAnd({"a", "b", "c"}), "a, b and c");
}

// A message names the first few items of a long list and counts the rest.
TEST(StringTest, LongListsNameTheirFirstItemsAndCountTheRest)
{
    const std::pair<std::uint64_t, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {99995, "99,995"}, {1234567, "1,234,567"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(String::groupedCount(count), text);
    EXPECT_EQ(String::joinFirstNamed({"a", "b", "c", "d", "e"}), "a, b, c, d, e");
    EXPECT_EQ(String::joinFirstNamed({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e and 1 more");
    EXPECT_EQ(String::joinFirstNamed({}), "");
}

TEST(StringTest, SplitSplitsAtEverySeparatorUnderTheOptions)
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

TEST(StringTest, IEndsWithComparesAsciiLettersOfEitherCase)
{
    EXPECT_TRUE(String::iEndsWith("spine.NII.gz", ".nii.gz"));
    EXPECT_TRUE(String::iEndsWith("spine.nii", ".NII"));
    EXPECT_TRUE(String::iEndsWith(".gz", ".gz"));
    EXPECT_TRUE(String::iEndsWith("anything", ""));
    EXPECT_FALSE(String::iEndsWith("gz", ".gz"));
    EXPECT_FALSE(String::iEndsWith("spine.nii.gz", ".nii"));
}

TEST(StringTest, ToLowerCopyLowersAsciiLettersOnly)
{
    EXPECT_EQ(String::toLowerCopy("Face_Label COLOR"), "face_label color");
    EXPECT_EQ(String::toLowerCopy(""), "");
    // Bytes beyond ASCII (here the UTF-8 of "Ä") and digits stay as they are.
    EXPECT_EQ(String::toLowerCopy("\xC3\x84x9Z"), "\xC3\x84x9z");
}

// A line shows every character a terminal would act on, or that would reorder or break the
// text around it, as an escape; the rest of UTF-8 text stays as it is.
TEST(StringTest, EscapesWhatATerminalWouldActOn)
{
    struct Case
    {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text, é … 😀 and U+202F\u202f", "plain text, é … 😀 and U+202F\u202f"},
        {std::string("a\0b\nc\rd\te\x1b[31mf\x7f", 16), "a\\x00b\\nc\\rd\\x09e\\x1b[31mf\\x7f"},
        // C1 controls: U+009B introduces an escape sequence on its own; U+0085 breaks a line.
        {"\u0080\u0085\u009b2J\u009f\u00a0", "\\u0080\\u0085\\u009b2J\\u009f\u00a0"},
        {"line\u2028paragraph\u2029", "line\\u2028paragraph\\u2029"},
        {"x\u202eLTS.brx \u202a\u202b\u202c\u202d \u2066\u2067\u2068\u2069 \u200e\u200f\u061c \u200d",
         "x\\u202eLTS.brx \\u202a\\u202b\\u202c\\u202d \\u2066\\u2067\\u2068\\u2069 \\u200e\\u200f\\u061c \u200d"},
        // Bytes of no UTF-8 character, each on its own: a stray continuation byte, an overlong
        // form, a surrogate, beyond U+10FFFF, a character cut short.
        {"\xff\x80 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x80", "\\xff\\x80 \\xc0\\xaf \\xed\\xa0\\x80 "
                                                                      "\\xf4\\x90\\x80\\x80 \\xe2\\x80"},
        {"\xc2\x9b\xc2", "\\u009b\\xc2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(String::escapedControlCharacters(c.text), c.shown);
        EXPECT_EQ(String::printableLine(c.text), c.shown);
    }
}

// A name is cut at a stated length, never inside a character; a line, escapes, prefix and all,
// keeps its start and its end around a count of what it left out, within its stated length.
TEST(StringTest, NamesAndLinesAreCutAtTheirStatedLengths)
{
    EXPECT_EQ(String::shortenedName(std::string(100, 'n')), std::string(100, 'n'));
    EXPECT_EQ(String::shortenedName(std::string(1 << 20, 'n')), std::string(100, 'n') + "…");
    EXPECT_EQ(String::shortenedName(std::string(99, 'n') + "é"), std::string(99, 'n') + "…");

    const std::string fits = std::string(4092, 'a') + "\x1b";
    EXPECT_EQ(String::printableLine(fits), std::string(4092, 'a') + "\\x1b");
    const std::string line = "start " + std::string(1 << 20, '\x1b') + " end";
    const std::string printed = String::printableLine(line);
    const auto escapes = [](std::size_t count) { return String::replaceAllCopy(std::string(count, 'e'), "e", "\\x1b"); };
    // The marker's 27 bytes come out of the 4,096: the start without cutting an escape.
    EXPECT_EQ(printed, "start " + escapes(507) + "…(4,190,248 bytes cut)…" + escapes(507) + " end");
    EXPECT_LE(printed.size(), String::lineLengthLimit);
    for (const std::size_t length : {4097, 5000, 100'000})
    {
        const std::string cut =
            String::printableLine("rivized-host: unknown argument --" + std::string(length, '\x1b'));
        EXPECT_LE(cut.size(), String::lineLengthLimit) << length;
        EXPECT_TRUE(cut.starts_with("rivized-host: unknown argument --\\x1b")) << length;
    }
}

// Every name quoted in a line is cut as a name is, wherever the line comes from; a name holding
// double quotes between its letters stays one, and a lone double quote quotes nothing.
TEST(StringTest, ALineCutsTheNamesItQuotes)
{
    const std::string m(5000, 'm');
    const std::string n(100, 'n');
    struct Case
    {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"file: parameter \"" + m + "\" of \"" + m + "/g\": kept unread",
         "file: parameter \"" + m.substr(0, 100) + "…\" of \"" + m.substr(0, 100) + "…\": kept unread"},
        {"\"" + m + "\" is no text", "\"" + m.substr(0, 100) + "…\" is no text"},
        {"element 0 (\"" + n + "\"), group \"a\"b" + m + "\"",
         "element 0 (\"" + n + "\"), group \"a\"b" + m.substr(0, 97) + "…\""},
        // A name cut already stays as it is, and a name of 100 bytes with an escape is whole.
        {"structure \"" + String::shortenedName(m + "é") + "\"", "structure \"" + m.substr(0, 100) + "…\""},
        {"folder \"\x1b" + std::string(99, 'x') + "\"", "folder \"\\x1b" + std::string(99, 'x') + "\""},
        {"it says \"" + m.substr(0, 300), "it says \"" + m.substr(0, 300)},
        {"a\"" + m.substr(0, 300) + "\" b", "a\"" + m.substr(0, 300) + "\" b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown.substr(0, 40));
        EXPECT_EQ(String::printableLine(c.line), c.shown);
    }
}
