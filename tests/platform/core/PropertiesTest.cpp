/*
 * Checks that a Properties tree gives back what was stored in it, as typed values, text, lists and
 * nested sub-trees, and that its lookups stay cheap. Values go in through setParam() and come out
 * through param(), which returns whether the read succeeded and writes its result through a
 * reference. Two tests apply thousands of random edits to a tree and to a plain standard container
 * side by side and compare the two after each edit. The cost tests read running counters before
 * and after their work and bound the difference, so their result depends on entries visited and
 * not on elapsed time.
 */
#include "platform/core/KeyedHash.h"
#include "platform/core/Properties.h"
#include "tests/support/NamesInOrder.h"
#include "tests/support/NamesSharingOneHash.h"

#include <Eigen/Core>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <limits>
#include <optional>
#include <utility>

using namespace Revududu;

namespace
{
enum class ChoiceMode
{
    First,
    Second,
    Third
};

// Stores the text under "x", the name that the table-driven tests read back as several types.
Properties withText(const std::string& text)
{
    Properties p;
    p.setParam("x", text);
    return p;
}
}    // namespace

// Typed reads of values stored as text: what converts, and what a failed read leaves alone.
TEST(PropertiesTest, TextConvertsOnTypedReads)
{
    // One stored text and the outcome of reading it as each type. An empty optional means that the
    // read must return false.
    struct Case
    {
        std::string text;
        std::optional<double> asDouble;
        std::optional<int> asInt;
        std::optional<bool> asBool;
        std::optional<std::size_t> vectorSize;
    };
    // The rows mark where the types part: "1" reads as a number and as a bool, "42" between blanks
    // only as a number, and "-2.5" as a double but not as an int, since it is not cut down to -2.
    // A text that is not one number can still be a vector, as "1 0 0" is.
    const Case cases[] = {
        {"1", 1.0, 1, true, 1},
        {"0", 0.0, 0, false, 1},
        {"-2.5", -2.5, std::nullopt, std::nullopt, 1},
        {" 42 ", 42.0, 42, std::nullopt, 1},
        {"+7", 7.0, 7, std::nullopt, 1},
        {"true", std::nullopt, std::nullopt, true, std::nullopt},
        {"FALSE", std::nullopt, std::nullopt, false, std::nullopt},
        {"1 0 0", std::nullopt, std::nullopt, std::nullopt, 3},
        {"abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1.5x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("text '" + c.text + "'");
        Properties p = withText(c.text);
        // No row holds 99, so value_or(99) serves both outcomes: the converted number after a good
        // read, or this starting value if a failed read left the variable alone.
        double d = 99;
        EXPECT_EQ(p.param("x", d), c.asDouble.has_value());
        EXPECT_EQ(d, c.asDouble.value_or(99));
        int i = 99;
        EXPECT_EQ(p.param("x", i), c.asInt.has_value());
        EXPECT_EQ(i, c.asInt.value_or(99));
        bool b = true;
        EXPECT_EQ(p.param("x", b), c.asBool.has_value());
        if (c.asBool)
        {
            EXPECT_EQ(b, *c.asBool);
        }
        // Starts with one element, the size that value_or(1) expects after a failed read. Reading
        // "1 0 0" must replace the 9 and not append to it, giving size 3 and not 4.
        std::vector<double> v{9};
        EXPECT_EQ(p.param("x", v), c.vectorSize.has_value());
        EXPECT_EQ(v.size(), c.vectorSize.value_or(1));
    }
}

// Compares with exact equality throughout, so a value that loses even its last bit on the way
// through the tree fails the test.
TEST(PropertiesTest, TypedValuesReadBackUnchanged)
{
    Properties p;
    const double third = 1.0 / 3.0;
    // 0.30000000000000004 is the next double above the one written 0.3. Keeping them apart takes
    // 17 significant digits, and 1e-300 would become zero in a fixed notation with few decimals.
    const Eigen::Vector4d colour(0.1, 0.2, 0.30000000000000004, 1e-300);
    Eigen::Matrix4d m;
    m << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16;
    p.setParam("third", third);
    // The largest 64-bit unsigned value, 2^64 - 1. A detour through double would round it up to
    // 2^64, and one through a signed type could not hold it.
    p.setParam("count", 18446744073709551615ul);
    p.setParam("colour", colour);
    p.setParam("matrix", m);
    // The blank inside "a b" must survive, so the items cannot simply be joined with blanks and
    // split again.
    p.setParam("names", std::vector<std::string>{"a b", "", "c"});
    p.setParam("points", std::vector<Eigen::Vector3d>{{1, 2, 3}, {-4, 5.5, 6}});
    p.setParam("mode", ChoiceMode::Third);
    p.setParam("inf", std::numeric_limits<double>::infinity());

    double d = 0;
    ASSERT_TRUE(p.param("third", d));
    EXPECT_EQ(d, third);
    unsigned long n = 0;
    ASSERT_TRUE(p.param("count", n));
    EXPECT_EQ(n, 18446744073709551615ul);
    Eigen::Vector4d c;
    ASSERT_TRUE(p.param("colour", c));
    EXPECT_EQ(c, colour);
    Eigen::Matrix4d mm;
    ASSERT_TRUE(p.param("matrix", mm));
    EXPECT_EQ(mm, m);
    // Eigen's comma initialiser fills by rows but a Matrix4d is stored by columns. Writing the
    // numbers in storage order would start with "1 5 9 13" and fail here, while the round trip
    // above could still succeed if reading made the same swap.
    EXPECT_EQ(p.paramValue("matrix")->text.substr(0, 8), "1 2 3 4 ") << "matrices are written row by row";
    std::vector<std::string> names;
    ASSERT_TRUE(p.param("names", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a b", "", "c"}));
    std::vector<Eigen::Vector3d> points;
    ASSERT_TRUE(p.param("points", points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], Eigen::Vector3d(-4, 5.5, 6));
    ChoiceMode mode = ChoiceMode::First;
    ASSERT_TRUE(p.param("mode", mode));
    EXPECT_EQ(mode, ChoiceMode::Third);
    ASSERT_TRUE(p.param("inf", d));
    EXPECT_TRUE(std::isinf(d));

    // Four stored numbers do not fit a vector of three: the read must fail and not take the first
    // three.
    Eigen::Vector3d wrongSize;
    EXPECT_FALSE(p.param("colour", wrongSize));
    EXPECT_FALSE(p.param("missing", d));
    std::string text;
    EXPECT_FALSE(p.param("names", text)) << "a list is not one text";
}

TEST(PropertiesTest, OptionalsKeepTheirEmptiness)
{
    Properties p;
    p.setParam("none", std::optional<double>{});
    p.setParam("some", std::optional<double>{2.5});

    // Holds a value beforehand, so the read of "none" has to clear it. That read still returns
    // true: an empty optional is a stored state, unlike a missing parameter.
    std::optional<double> o = 1.0;
    ASSERT_TRUE(p.param("none", o));
    EXPECT_FALSE(o.has_value());
    ASSERT_TRUE(p.param("some", o));
    EXPECT_EQ(o, 2.5);
    double plain = 7;
    EXPECT_FALSE(p.param("none", plain)) << "no value is not a number";
    EXPECT_EQ(plain, 7);
}

TEST(PropertiesTest, SlashNamesAddressSubTrees)
{
    Properties p;
    // Setting by path creates the sub-trees "Meshes" and "a" on the way. The value can then be
    // reached either by walking down one level at a time or by the whole path.
    p.setParam("Meshes/a/alpha", 0.5);
    ASSERT_NE(p.subProperties("Meshes"), nullptr);
    ASSERT_NE(p.subProperties("Meshes")->subProperties("a"), nullptr);
    double alpha = 0;
    EXPECT_TRUE(p.subProperties("Meshes")->subProperties("a")->param("alpha", alpha));
    EXPECT_EQ(alpha, 0.5);
    EXPECT_TRUE(p.param("Meshes/a/alpha", alpha));
    // A path that breaks off at a sub-tree that does not exist makes the read return false.
    EXPECT_FALSE(p.param("Meshes/b/alpha", alpha));
    EXPECT_TRUE(p.removeParam("Meshes/a/alpha"));
    EXPECT_FALSE(p.hasParam("Meshes/a/alpha"));
}

TEST(PropertiesTest, SubTreesKeepOrderAndDuplicates)
{
    Properties p;
    p.addSubProperties("a")->setParam("i", 1);
    p.addSubProperties("b");
    p.addSubProperties("a")->setParam("i", 2);

    // Holds pointers to both sub-trees named "a" in the order they were added, so all[0] has i = 1
    // and all[1] has i = 2.
    auto all = p.subPropertiesAll("a");
    ASSERT_EQ(all.size(), 2u);
    int i = 0;
    all[1]->param("i", i);
    EXPECT_EQ(i, 2);
    p.subProperties("a")->param("i", i);
    EXPECT_EQ(i, 1) << "lookup by name gives the first";

    // Deletion goes by the pointer, not by the name: the other "a" stays. The second call passes a
    // pointer that the tree no longer holds and must return false.
    EXPECT_TRUE(p.deleteSubProperty(all[0]));
    EXPECT_FALSE(p.deleteSubProperty(all[0]));
    ASSERT_EQ(p.subPropertiesList().size(), 2u);
    EXPECT_EQ(p.subPropertiesList()[0]->name(), "b");
    // The list is now "b" and the second "a", so removing by name leaves one sub-tree.
    p.removeSubProperties("a");
    EXPECT_EQ(p.subPropertiesList().size(), 1u);
}

// A tree of many sub-trees, which it keeps by name as well, against the plain list of their
// names: after every edit (adding, renaming by setName() or by an assignment, moving one out,
// deleting, removing by name, copying and moving the tree), each name finds the first sub-tree
// of that name and lists all of them in order, as the tree of few does.
TEST(PropertiesTest, ATreeOfManySubTreesFindsThemByNameAfterEveryEdit)
{
    // Few names for many sub-trees, so duplicates are common. "as_1" is a prefix of "as_10" and
    // must not match it, and "a/b" is here the whole name of one sub-tree, not a path.
    const std::vector<std::string> names = {"", "a", "b", "as_1", "as_10", "Attributes_0", "a/b"};
    std::mt19937 random(20261216);
    // Returns an index from 0 to n - 1, both included. n must not be zero, because n - 1 would
    // wrap round to the largest std::size_t.
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Each sub-tree carries a number of its own: a sub-tree moved out of the tree loses it.
    const auto numbered = [](const std::string& name, int number) {
        Properties tree(name);
        tree.setParam("number", number);
        return tree;
    };
    // Gives -1 for a tree without a number, since the failed read leaves the variable alone. The
    // expected list uses the same -1 for a sub-tree that was moved out.
    const auto numberOf = [](const Properties* tree) {
        int number = -1;
        tree->param("number", number);
        return number;
    };

    // Held through a pointer, so that a copy or a move can make a new tree in its place.
    auto tree = std::make_unique<Properties>();
    // The name and number of each sub-tree, in tree order. Every edit below must change this list
    // and the tree alike, or the comparison at the end of the step fails.
    std::vector<std::pair<std::string, int>> expected;
    int next = 0;
    for (int step = 0; step < 3000; ++step)
    {
        const std::string& name = names[pick(names.size())];
        const std::size_t at = expected.empty() ? 0 : pick(expected.size());
        // Null only while the tree is empty. The cases that use it are reached from 10 sub-trees
        // upwards.
        Properties* subTree = expected.empty() ? nullptr : tree->subPropertiesList()[at];
        // Mostly 10 to 40 sub-trees, across the number from which a tree keeps them by name.
        switch (expected.size() < 10 ? 0 : pick(expected.size() > 40 ? 7 : 9))
        {
        // Below 10 sub-trees this case is always taken. From 10 to 40, three draws in nine add
        // one, so the tree tends to grow; above 40 only one in seven does, so it tends to shrink
        // again.
        case 0:
        case 7:
        case 8:
            // The name passed to addSubProperties() wins over the name "ignored" that the given
            // tree carries.
            tree->addSubProperties(name, numbered("ignored", next));
            expected.emplace_back(name, next++);
            break;
        case 1:
            // Renames through the sub-tree's own pointer, without a call on the parent, whose
            // lookups must follow the new name all the same.
            subTree->setName(name);
            expected[at].first = name;
            break;
        case 2:
            *subTree = numbered(name, next);
            expected[at] = {name, next++};
            break;
        case 3:
        {
            // A const source makes this a copy assignment, where the case above assigns from a
            // temporary. Both replace the name and the number but keep the sub-tree's position.
            const Properties copied = numbered(name, next);
            *subTree = copied;
            expected[at] = {name, next++};
            break;
        }
        case 4:
        {
            // The moved-from sub-tree stays in the parent's list at the same position, but without
            // its number, and must be found under the name it has afterwards.
            const Properties out = std::move(*subTree);
            EXPECT_EQ(numberOf(&out), expected[at].second);
            expected[at] = {"", -1};
            break;
        }
        case 5:
            EXPECT_TRUE(tree->deleteSubProperty(subTree));
            expected.erase(expected.begin() + std::ptrdiff_t(at));
            break;
        case 6:
            switch (pick(4))
            {
            case 0:
                tree->removeSubProperties(name);
                // The reference called name points into names, not into the list being erased
                // from, so it stays valid throughout.
                std::erase_if(expected, [&name](const auto& e) { return e.first == name; });
                break;
            // The copy is complete before the pointer lets go of the old tree. The expected list
            // is untouched in this and the next two cases, since replacing the whole tree must not
            // change what it holds.
            case 1: tree = std::make_unique<Properties>(*tree); break;
            case 2: tree = std::make_unique<Properties>(std::move(*tree)); break;
            case 3: *tree = Properties(*tree); break;
            }
            break;
        }

        // Asks for all seven names after each edit, not just the edited one, so an entry left
        // behind under an old name shows up at the step that caused it.
        for (const std::string& sought : names)
        {
            std::vector<int> expectedNumbers;
            for (const auto& [n, number] : expected)
                if (n == sought)
                    expectedNumbers.push_back(number);
            std::vector<int> numbers;
            for (const Properties* found : tree->subPropertiesAll(sought))
                numbers.push_back(numberOf(found));
            ASSERT_EQ(numbers, expectedNumbers) << "step " << step << ", name \"" << sought << "\"";
            const Properties* first = std::as_const(*tree).subProperties(sought);
            // -2 stands for no sub-tree found, to keep it apart from the -1 of a sub-tree that was
            // found but has no number.
            ASSERT_EQ(first ? numberOf(first) : -2, expectedNumbers.empty() ? -2 : expectedNumbers.front())
                << "step " << step << ", name \"" << sought << "\"";
        }
    }
}

// A lookup by name looks at the sub-trees of that name only: a collection's file holds a
// sub-tree per structure, and finding each one costs the same in a file of 20 000 as in one
// of 20.
TEST(PropertiesTest, ALookupByNameLooksAtNoOtherSubTrees)
{
    for (const int count : {20, 1000, 20000})
    {
        Properties tree;
        for (int i = 0; i < count; ++i)
            tree.addSubProperties("as_" + std::to_string(i))->setParam("Identifier", "S" + std::to_string(i));
        // The counter keeps running across trees and tests, so only the difference counts. It is
        // read after the tree is built, which leaves the cost of adding out.
        const std::uint64_t before = Properties::subTreesVisited();
        // The first, a middle and the last sub-tree: a scan from either end would be cheap for one
        // of them but not for all three.
        for (const int i : {0, count / 2, count - 1})
        {
            const std::string name = "as_" + std::to_string(i);
            ASSERT_NE(tree.subProperties(name), nullptr);
            EXPECT_EQ(tree.subProperties(name)->name(), name);
            EXPECT_EQ(tree.subPropertiesAll(name).size(), 1u);
            std::string identifier;
            EXPECT_TRUE(tree.param(name + "/Identifier", identifier));
            EXPECT_EQ(identifier, "S" + std::to_string(i));
        }
        // A number one past the last, so the name is absent. The miss falls within the counted
        // span and must be cheap too.
        EXPECT_EQ(tree.subProperties("as_" + std::to_string(count)), nullptr);
        // Each of the three rounds makes four lookups by name, 12 in all, and the miss adds one
        // more. The limit of 20 leaves a little room but is the same for 20 sub-trees as for
        // 20000.
        EXPECT_LE(Properties::subTreesVisited() - before, 20u) << count << " sub-trees";
    }
}

// Setting n parameters costs O(n log n) in whatever order they come, lookups stay as cheap, and
// they are listed in byte order of their names all the same: a metadata file of 20,000 members in
// descending name order once moved every parameter after each new one.
TEST(PropertiesTest, SettingParametersInAnyOrderLooksAtFewOfThem)
{
    constexpr int count = 20000;
    const std::vector<Testing::NamesInOrder> orders = Testing::namesInThreeOrders(count);
    // The first order has to be the ascending one, because paramNames() is compared with it
    // whichever order the names were set in.
    const std::vector<std::string>& ascending = orders.front().names;
    // About log2(count) names compared for each parameter set and for each looked up.
    constexpr std::uint64_t bound = 2 * count * 20;
    for (const auto& [order, names] : orders)
    {
        SCOPED_TRACE(order);
        // Read before the tree is built, so that setting and looking up share one bound.
        // log2(20000) is about 14.3, so 20 per operation leaves room: 800,000 visits in all, where
        // a scan for each name would take hundreds of millions.
        const std::uint64_t before = Properties::parametersVisited();
        Properties tree;
        for (const std::string& name : names)
            tree.setParam(name, name);
        for (const std::string& name : names)
            EXPECT_EQ(tree.paramValue(name)->text, name);
        EXPECT_LE(Properties::parametersVisited() - before, bound);
        EXPECT_FALSE(tree.hasParam("p"));
        EXPECT_EQ(tree.paramNames(), ascending);
    }
}

// Names a file chose to share one hash under std::hash cost what ordinary names of their length
// cost, as parameters of a tree set out of order and as sub-trees: 40,000 of them in a peer's
// group of an archive's metadata once took 13 s to open, every lookup comparing the name sought
// with all of them.
TEST(PropertiesTest, NamesSharingOneHashCostWhatOrdinaryNamesCost)
{
    constexpr std::size_t count = 1000;
    std::vector<std::string> chosen = Testing::namesSharingOneStdHash(count);
    std::vector<std::string> ordinary;
    // Nine characters and seven digits make 16. The check below requires the chosen names to be as
    // long, so that length cannot explain a difference in cost.
    for (std::size_t i = 0; i < count; ++i)
        ordinary.push_back(fmt::format("ordinary-{:07}", i));
    ASSERT_EQ(chosen.front().size(), ordinary.front().size());
    // Equal seeds and equal sizes give both lists the same permutation, so the two runs differ in
    // the names alone.
    std::ranges::shuffle(chosen, std::mt19937(5));
    std::ranges::shuffle(ordinary, std::mt19937(5));
    struct Cost
    {
        std::uint64_t parameters = 0;
        std::uint64_t subTreeNames = 0;
    };
    // Builds a tree with each name as a parameter and as a sub-tree, then finds each one again.
    // The result is the growth of the two counters over both phases.
    const auto cost = [](const std::vector<std::string>& names) {
        const std::uint64_t parametersBefore = Properties::parametersVisited();
        const std::uint64_t keysBefore = KeyedEqual::keysCompared();
        Properties tree;
        for (const std::string& name : names)
        {
            tree.setParam(name, name);
            tree.addSubProperties(name);
        }
        for (const std::string& name : names)
        {
            EXPECT_EQ(tree.paramValue(name)->text, name);
            EXPECT_EQ(tree.subProperties(name)->name(), name);
        }
        return Cost{Properties::parametersVisited() - parametersBefore, KeyedEqual::keysCompared() - keysBefore};
    };
    const Cost ordinaryCost = cost(ordinary);
    const Cost chosenCost = cost(chosen);
    EXPECT_LE(chosenCost.parameters, 2 * ordinaryCost.parameters);
    EXPECT_LE(chosenCost.subTreeNames, 2 * ordinaryCost.subTreeNames);
    // The two checks above only compare the runs with each other and would pass if both were slow.
    // This one sets an absolute limit: 1000 additions and 1000 lookups may compare 4000 keys, two
    // per operation on average.
    EXPECT_LE(ordinaryCost.subTreeNames, 4 * count);
}

TEST(PropertiesTest, ParamNamesAreInByteOrderAndClearKeepsSubTrees)
{
    Properties p;
    p.setParam("b", 1);
    p.setParam("B", 1);
    p.setParam("a", 1);
    p.addSubProperties("child");
    // Byte order puts upper case first: "B" is 0x42 and "a" is 0x61. An order that ignored case
    // would start with "a".
    EXPECT_EQ(p.paramNames(), (std::vector<std::string>{"B", "a", "b"}));
    p.clearParamsOnly();
    EXPECT_TRUE(p.paramNames().empty());
    EXPECT_NE(p.subProperties("child"), nullptr);
}

// A tree kept as it was read lists its parameters in the order they were first set, and so does
// everything made from it; lookups and other trees are as before.
TEST(PropertiesTest, ATreeKeptAsReadListsItsParametersInTheOrderSet)
{
    Properties kept;
    kept.setParam("zeta", 1);
    kept.setParam("alpha", 2);
    kept.addSubProperties("early")->setParam("z", 1);
    kept.subProperties("early")->setParam("a", 1);
    // Called after two parameters are set, yet "zeta" must still come before "alpha": the order of
    // setting is known even for parameters that precede the call. It also reaches the sub-tree
    // "early", which exists already, and "later", which is added afterwards.
    kept.listParametersInOrderSet();
    kept.setParam("mid", 3);
    // Setting a parameter again changes its value but not its place, so "zeta" stays first with
    // the value 4.
    kept.setParam("zeta", 4);
    kept.addSubProperties("later")->setParam("z", 1);
    kept.subProperties("later")->setParam("a", 1);
    const std::vector<std::string> inOrderSet = {"zeta", "alpha", "mid"};
    EXPECT_EQ(kept.paramNames(), inOrderSet);
    EXPECT_EQ(kept.subProperties("early")->paramNames(), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(kept.subProperties("later")->paramNames(), (std::vector<std::string>{"z", "a"}));
    int zeta = 0;
    EXPECT_TRUE(kept.param("zeta", zeta));
    EXPECT_EQ(zeta, 4);
    std::vector<std::string> visited;
    kept.forEachParam([&visited](const std::string& name, const Properties::Value&) { visited.push_back(name); });
    EXPECT_EQ(visited, inOrderSet);

    const Properties copy = kept;
    EXPECT_EQ(copy.paramNames(), inOrderSet);
    EXPECT_EQ(copy.parametersOnly().paramNames(), inOrderSet);
    Properties merged;
    merged.listParametersInOrderSet();
    merged.setParam("first", 0);
    // New parameters follow those already present, in the order of the source: "first" keeps its
    // place and the three from kept come after it.
    merged.copyFrom(kept);
    EXPECT_EQ(merged.paramNames(), (std::vector<std::string>{"first", "zeta", "alpha", "mid"}));
    EXPECT_EQ(merged.subProperties("early")->paramNames(), (std::vector<std::string>{"z", "a"}));
    // This tree was never switched, so it lists by name even though its source does not. The order
    // of listing belongs to the receiving tree and is not taken over by copyFrom().
    Properties byName;
    byName.copyFrom(kept);
    EXPECT_EQ(byName.paramNames(), (std::vector<std::string>{"alpha", "mid", "zeta"}));
    EXPECT_TRUE(byName == kept) << "equal content, whatever the order";
}

TEST(PropertiesTest, CopyFromMergesAndFilters)
{
    Properties source;
    source.setParam("color", Eigen::Vector4d(1, 0, 0, 1));
    // The third argument is the default, stored beside the value 0.5 and read back through
    // paramDefault().
    source.setParam("alpha", 0.5, 1.0);
    source.setParamAttributes("alpha", {{"min", "0"}});
    source.setParam("other", 3);
    source.addSubProperties("child")->setParam("x", 1);

    Properties filtered;
    // Both trees hold "other", with 7 here and 3 in the source, so a copy that ignored the filter
    // would show as a 3.
    filtered.setParam("other", 7);
    filtered.copyFrom(source, 0, {"color", "alpha"});
    EXPECT_TRUE(filtered.hasParam("color"));
    EXPECT_EQ(filtered.paramAttributes("alpha"), source.paramAttributes("alpha"));
    ASSERT_NE(filtered.paramDefault("alpha"), nullptr);
    int other = 0;
    filtered.param("other", other);
    EXPECT_EQ(other, 7) << "parameters outside the filter stay";
    EXPECT_EQ(filtered.subProperties("child"), nullptr) << "a filtered copy takes no sub-tree";

    Properties target;
    // Each side has a "child" with a different parameter. After the merge there must be one
    // "child" holding both, neither a second one nor a replacement.
    target.addSubProperties("child")->setParam("y", 2);
    target.copyFrom(source);
    ASSERT_EQ(target.subPropertiesAll("child").size(), 1u) << "sub-trees merge by name and rank";
    EXPECT_TRUE(target.hasParam("child/x"));
    EXPECT_TRUE(target.hasParam("child/y"));
}

TEST(PropertiesTest, FixedSizeVectorsReadExactlyTheirCount)
{
    // Blanks and tabs may stand before, between and after the numbers, but the count must be
    // exactly four and nothing may be left over: "1 2 3 4x" fails on its last character.
    const std::pair<std::string, bool> cases[] = {
        {"1 2 3 4", true},  {" 1\t2  3 4 ", true}, {"1 2 3", false}, {"1 2 3 4 5", false},
        {"1 2 x 4", false}, {"+1 2 3 4", true},    {"", false},      {"1 2 3 4x", false},
    };
    for (const auto& [text, readable] : cases)
    {
        SCOPED_TRACE(text);
        Eigen::Vector4d fromText(9, 9, 9, 9);
        // The same text is read directly and through a stored parameter. Both ways must agree on
        // success and leave the same vector behind.
        EXPECT_EQ(Properties::fromText(text, fromText), readable);
        Eigen::Vector4d stored(9, 9, 9, 9);
        EXPECT_EQ(withText(text).param("x", stored), readable);
        EXPECT_EQ(fromText, stored);
        if (!readable)
        {
            EXPECT_EQ(stored, Eigen::Vector4d(9, 9, 9, 9)) << "a failed read leaves the output alone";
        }
    }
    Properties list;
    // The count is taken over the whole list and not per item: "1 2" gives two numbers, "3" and
    // "4" one each, which makes the four needed.
    list.setParamValue("x", Properties::Value{Properties::Value::Shape::List, "", {"1 2", "3", "4"}});
    Eigen::Vector4d fromList;
    ASSERT_TRUE(list.param("x", fromList));
    EXPECT_EQ(fromList, Eigen::Vector4d(1, 2, 3, 4));
}

// Random edits of a tree against a plain ordered map of the same parameters: the tree lists,
// finds, replaces and removes exactly what the map does, whatever the order of the edits.
TEST(PropertiesTest, RandomEditsMatchAnOrderedMap)
{
    // What the tree should hold for one parameter. A new entry has no text, type, attributes or
    // default, as a parameter has when only its type or attributes were set.
    struct Expected
    {
        std::string text;
        PropertiesDetail::ParamType type = PropertiesDetail::NoType;
        std::vector<Properties::Attribute> attributes;
        std::optional<std::string> defaultText;
    };
    // Several names are prefixes of others or differ only in case. "\xff" must sort last, as it
    // does in std::map, which compares strings as unsigned bytes; as a signed char it would be -1
    // and sort before the letters.
    std::vector<std::string> names = {"",      "a",     "A",     "a_b",   "ab",    "b",
                                            "color", "color_surface",  "color_surface_x",
                                            "visibility_outline_of_the_long_name", "\x7f", "\xff", "z"};
    // Beyond a few, parameters set out of order are found through an index, which every edit
    // keeps.
    for (int i = 20; i > 0; --i)
        names.push_back("n" + std::to_string(i));
    std::mt19937 random(20261212);
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };

    Properties tree;
    std::map<std::string, Expected> expected;
    for (int step = 0; step < 4000; ++step)
    {
        const std::string& name = names[pick(names.size())];
        // The step number makes each text unique, so a value left over from an earlier edit cannot
        // pass for the current one.
        const std::string text = std::to_string(step);
        switch (pick(6))
        {
        case 0:
        case 1:
            tree.setParam(name, text);
            // Only the text changes: a type, attributes or default set earlier must survive a new
            // value.
            expected[name].text = text;
            break;
        // Absent names are drawn too, so the return value is checked both ways. Removal takes the
        // type, attributes and default along, and a parameter set again later starts without them.
        case 2: EXPECT_EQ(tree.removeParam(name), expected.erase(name) == 1); break;
        case 3:
            // Setting a type or attributes on an absent name creates the parameter, just as
            // expected[name] creates its entry, and paramNames() must list it.
            tree.setParamType(name, PropertiesDetail::Color);
            expected[name].type = PropertiesDetail::Color;
            break;
        case 4:
            tree.setParamAttributes(name, {{"label", text}});
            expected[name].attributes = {{"label", text}};
            break;
        case 5:
        {
            // A copy of a few parameters of another tree replaces them whole.
            Properties other;
            other.setParam(name, text, std::string("default"));
            tree.copyFrom(other);
            // Unlike setParam(), the copy also drops the type and attributes the parameter had,
            // because the source has none.
            expected[name] = Expected{text, PropertiesDetail::NoType, {}, "default"};
            break;
        }
        }

        std::vector<std::string> expectedNames;
        for (const auto& [n, e] : expected)
            expectedNames.push_back(n);
        // Names are compared after each edit; values, types, attributes and defaults are compared
        // once, after the last edit.
        ASSERT_EQ(tree.paramNames(), expectedNames) << "step " << step;
    }
    std::vector<std::string> visited;
    tree.forEachParam([&](const std::string& name, const Properties::Value& value) {
        visited.push_back(name);
        const Expected& e = expected.at(name);
        // Each text set above is a step number and so not empty. An empty text here means that the
        // parameter was created by its type or attributes alone, and its shape must then be Empty.
        EXPECT_EQ(value.shape, e.text.empty() ? Properties::Value::Shape::Empty : Properties::Value::Shape::Text);
        EXPECT_EQ(value.text, e.text);
        EXPECT_EQ(tree.paramType(name), e.type);
        EXPECT_EQ(tree.paramAttributes(name), e.attributes);
        const Properties::Value* defaultValue = tree.paramDefault(name);
        EXPECT_EQ(defaultValue ? std::optional<std::string>(defaultValue->text) : std::nullopt, e.defaultText);
    });
    EXPECT_EQ(visited.size(), expected.size());
    EXPECT_EQ(Properties(tree), tree);
}
