/*
 * Checks how dependent keypoints go into a property tree and back, and how display options of an
 * older version are upgraded, with objects in memory alone. The keypoint tests save a store into a
 * group and load it again, or build the group by hand to leave parts out. The upgrade test sets
 * sheets and version first, then counts the version signals the upgrade sends.
 */
#include "io/ASCRevududuFileUtils.h"

#include "display/ASCDisplayOptions.h"
#include "model/DependentKeypoint.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::StyleSheet;

namespace
{
DependentKeypoint between(const std::string& mesh, double weight)
{
    // Two data types, an empty first argument and an offset other than zero give the round trip
    // something to lose in each part.
    DependentKeypoint keypoint;
    keypoint.addOrSetPoint("", DependentKeypoint::DataType::Mesh, mesh, 0, weight);
    keypoint.addOrSetPoint("L1", DependentKeypoint::DataType::Keypoint, "tip", 0, 1.0);
    keypoint.setOffset(Eigen::Vector3d(0, 0, 2));
    return keypoint;
}

Properties configurationOf(const DependentKeypoint& keypoint)
{
    // Keypoints are compared through the trees they write, so a difference that configuration
    // leaves out goes unseen.
    Properties tree;
    keypoint.configuration(&tree);
    return tree;
}

void setSheets(ASCDisplayOptions& options, int version, const std::vector<std::string>& names)
{
    // Sheets that new options come with go first, so that the names given make up the whole list.
    for (const std::string& name : sheetNames(options))
        options.removeStyleSheetsByName(name);
    for (const std::string& name : names)
        options.addStyleSheet(StyleSheet(name), std::nullopt);
    // Set here, before the test connects its receiver, this change is not counted.
    options.version.setValue(version);
}
}    // namespace

TEST(DependentKeypointsInFilesTest, AStoreComesBackWithItsKeysAndReferences)
{
    KeyValueStore<DependentKeypoint> store;
    store["b"] = between("body", 0.25);
    store["a"] = between("arch", 2.0);
    Properties group;
    ASCRevududuFileUtils::saveDependentKeypoints(store, group);
    int count = 0;
    EXPECT_TRUE(group.param("nDepKeypoints", count));
    EXPECT_EQ(count, 2);
    std::string name;
    // Stored as b, then a, the entries are written in key order, so group 0 holds a.
    EXPECT_TRUE(group.subProperties("depKeypoint0")->param("name", name));
    EXPECT_EQ(name, "a");

    KeyValueStore<DependentKeypoint> back;
    EXPECT_TRUE(ASCRevududuFileUtils::loadDependentKeypoints(back, group));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(configurationOf(back["a"].value()), configurationOf(store["a"].value()));
    EXPECT_EQ(configurationOf(back["b"].value()), configurationOf(store["b"].value()));
}

TEST(DependentKeypointsInFilesTest, MissingGroupsFailAfterTheEntriesBeforeThemAndNamelessEntriesUseTheirGroupName)
{
    KeyValueStore<DependentKeypoint> empty;
    Properties none;
    ASCRevududuFileUtils::saveDependentKeypoints(empty, none);
    EXPECT_TRUE(ASCRevududuFileUtils::loadDependentKeypoints(empty, none));
    EXPECT_TRUE(empty.empty());

    Properties group;
    // Three are declared and two follow: the load fails at depKeypoint2 but keeps the two it has
    // read.
    group.setParam("nDepKeypoints", 3);
    between("m", 1).configuration(group.addSubProperties("depKeypoint0"));
    Properties* named = group.addSubProperties("depKeypoint1");
    named->setParam("name", std::string("named"));
    KeyValueStore<DependentKeypoint> store;
    ScopedLogCapture log;
    EXPECT_FALSE(ASCRevududuFileUtils::loadDependentKeypoints(store, group));
    EXPECT_TRUE(store.has("depKeypoint0"));
    EXPECT_TRUE(store.has("named"));
    EXPECT_EQ(store.size(), 2u);
    // An empty tree fails, while the one saved from an empty store above loads: saving no
    // keypoints must still leave a mark in the tree.
    EXPECT_FALSE(ASCRevududuFileUtils::loadDependentKeypoints(store, Properties()));
    std::vector<std::string> failures;
    for (const Log::Message& m : log.messages(Log::Error))
        if (m.category.empty())
            failures.push_back(m.text);
    EXPECT_EQ(failures, std::vector<std::string>(2, "Failed to load dependent keypoints"));
}

TEST(DisplayOptionsUpgradeTest, OlderOptionsGetTheHiddenAttributesSheetLastAndVersionTwo)
{
    struct Case
    {
        int version;
        std::vector<std::string> sheets;
        std::vector<std::string> expected;
    };
    const std::string hidden = "Revududu System Hidden Attributes";
    // From hidden, x, hidden, y the first hidden sheet alone moves to the end: x, hidden, y,
    // hidden. Options without the sheet get none, and from version 2 on the order stays.
    const std::vector<Case> cases = {
        {1, {"Default Values", hidden, "Revududu System Selection behavior"},
         {"Default Values", "Revududu System Selection behavior", hidden}},
        {0, {"Default Values"}, {"Default Values"}},
        {1, {hidden, "x", hidden, "y"}, {"x", hidden, "y", hidden}},
        {1, {"x", hidden}, {"x", hidden}},
        {2, {hidden, "x"}, {hidden, "x"}},
        {3, {hidden, "x"}, {hidden, "x"}},
    };
    for (const Case& c : cases)
    {
        ASCDisplayOptions options;
        setSheets(options, c.version, c.sheets);
        int versionSignals = 0;
        SignalReceiver receiver;
        options.version.signalValueChanged.connect(&receiver, [&versionSignals] { ++versionSignals; });
        ASCRevududuFileUtils::updateASCDisplayOptions(options);
        EXPECT_EQ(sheetNames(options), c.expected);
        EXPECT_EQ(options.version.value(), std::max(c.version, 2));
        // Version 0 goes to 2 in one change, without a stop at 1.
        EXPECT_EQ(versionSignals, c.version <= 1 ? 1 : 0);
    }
}
