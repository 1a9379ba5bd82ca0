/*
 * Checks how AlgorithmFactory registers algorithm classes, finds them by identifier, data or file,
 * and creates them. Registration makes a descriptor holding identifier, name, compatibility test
 * and creator; the tests look at descriptors first and then create algorithms through the factory.
 * The fake algorithms share the counter CountedAlgorithm::live, which the fixture compares with 0
 * after each test. Log level and global IO settings are shared by the whole process, so tests that
 * change them put them back.
 */
#include "platform/algo/AlgorithmFactory.h"

#include "platform/core/ScopedLogCapture.h"
#include "tests/platform/algo/FakeAlgorithms.h"

#include <gtest/gtest.h>

#include <typeindex>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A host factory that files identifiers under a prefix.
struct PrefixedFactory : AlgorithmFactory
{
    explicit PrefixedFactory(std::string prefix)
        : AlgorithmFactory("Prefixed", false)
    {
        // The prefix is set before anything can be registered, so it applies to the identifiers
        // filed later.
        setPrefix(std::move(prefix));
    }
};

std::vector<std::string> identifiers(const std::vector<const AlgorithmFactory::Descriptor*>& descriptors)
{
    std::vector<std::string> result;
    for (const auto* descriptor : descriptors)
        result.push_back(descriptor->identifier);
    return result;
}

class AlgorithmFactoryTest : public testing::Test
{
protected:
    // Runs after the test body, when its local factories and algorithms are already destroyed.
    // Whatever is still counted then was leaked.
    void TearDown() override { EXPECT_EQ(CountedAlgorithm::live, 0) << "an algorithm was leaked or kept"; }

    FakeData first{"first"};
    FakeData second{"second"};
};
}    // namespace

TEST_F(AlgorithmFactoryTest, RegistrationFilesDescriptorsInOrderUnderThePrefix)
{
    struct Case
    {
        std::string prefix;
        std::string filedAs;
    };
    // An empty prefix adds no dot: "One" stays "One", while the prefix "P" makes it "P.One".
    for (const Case& c : {Case{"", "One"}, Case{"P", "P.One"}})
    {
        SCOPED_TRACE(c.prefix);
        PrefixedFactory factory(c.prefix);
        factory.registerAlgorithm<AcceptsOne>("One", "Rivized;One");
        factory.registerAlgorithm<TextReader>("Reader", "IO;Rivized;ASC File");

        auto descriptors = factory.algorithmDescriptors();
        ASSERT_EQ(descriptors.size(), 2u);
        EXPECT_EQ(descriptors[0]->identifier, c.filedAs);
        EXPECT_EQ(descriptors[0]->name, "Rivized;One");
        EXPECT_TRUE(descriptors[0]->attributes.empty());
        EXPECT_FALSE(descriptors[0]->isIo);
        EXPECT_EQ(descriptors[1]->name, "IO;Rivized;ASC File");
        EXPECT_TRUE(descriptors[1]->isIo);
        EXPECT_EQ(identifiers(factory.ioAlgorithmDescriptors()), std::vector<std::string>{descriptors[1]->identifier});
        EXPECT_EQ(factory.registeredIdentifier(typeid(AcceptsOne)), c.filedAs);
        // Compares pointers: a lookup by identifier and the list give the same descriptor, not
        // equal copies.
        EXPECT_EQ(factory.algorithmDescriptor(c.filedAs), descriptors[0]);
    }
}

TEST_F(AlgorithmFactoryTest, DuplicateIdentifierIsRefusedWithOneWarning)
{
    PrefixedFactory factory("P");
    factory.registerAlgorithm<AcceptsOne>("Same", "First");
    // Starts after the first registration, so the one message expected comes from the refused
    // second one.
    ScopedLogCapture log;
    factory.registerAlgorithm<AcceptsAnyByValue>("Same", "Second");

    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].level, 3);
    EXPECT_EQ(log.messages()[0].category, "AlgorithmFactory");
    EXPECT_EQ(log.messages()[0].text, "Algorithm already registered: P.Same");
    ASSERT_EQ(factory.algorithmDescriptors().size(), 1u);
    EXPECT_EQ(factory.algorithmDescriptors()[0]->name, "First");
    // A refused class must not be found by its type either, or it would lead to the descriptor of
    // the other class.
    EXPECT_EQ(factory.registeredIdentifier(typeid(AcceptsAnyByValue)), std::nullopt);
}

// Both descriptors stay usable, but the lookup from class to identifier holds one entry for a
// class, and the later registration replaces it.
TEST_F(AlgorithmFactoryTest, SameClassUnderTwoIdentifiersMapsToTheLast)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<AcceptsOne>("A", "A");
    factory.registerAlgorithm<AcceptsOne>("B", "B");
    EXPECT_EQ(identifiers(factory.algorithmDescriptors()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(factory.registeredIdentifier(typeid(AcceptsOne)), "B");
}

// The display name is what follows the last semicolon: "IO;Rivized;ASC File" gives "ASC File", a
// name without a semicolon is kept whole, and "Rivized;" gives an empty string. The descriptor
// keeps the full name.
TEST_F(AlgorithmFactoryTest, CreatorRecordsFactoryInfoWithTheDisplayName)
{
    struct Case
    {
        std::string name;
        std::string displayName;
    };
    const Case cases[] = {{"IO;Rivized;ASC File", "ASC File"}, {"Plain", "Plain"}, {"Rivized;", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AlgorithmFactory factory("Rivized", false);
        factory.registerAlgorithm<AcceptsOne>("Id", c.name);
        std::unique_ptr<Algorithm> algorithm = factory.instantiateAlgorithm("Id", DataList{&first});
        ASSERT_NE(algorithm, nullptr);
        EXPECT_EQ(algorithm->factoryInfo().identifier, "Id");
        EXPECT_EQ(algorithm->factoryInfo().name, c.displayName);
        EXPECT_EQ(algorithm->factoryInfo().data.elements(), std::vector<Data*>{&first});
        EXPECT_EQ(factory.algorithmDescriptor("Id")->name, c.name);
    }
}

TEST_F(AlgorithmFactoryTest, CompatibilityTestCreatesNothing)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<AcceptsOne>("One", "One");
    factory.registerAlgorithm<AcceptsAnyByValue>("Any", "Any");
    // A reference into the descriptor, valid while the factory lives.
    const auto& test = factory.algorithmDescriptor("One")->compatibilityTest;

    EXPECT_TRUE(test(DataList{&first}));
    EXPECT_FALSE(test(DataList{&first, &second}));
    EXPECT_EQ(identifiers(factory.compatibleDescriptors(DataList{&first})), (std::vector<std::string>{"One", "Any"}));
    // With no data, AcceptsOne drops out and the class that takes any list remains.
    EXPECT_EQ(identifiers(factory.compatibleDescriptors(DataList{})), std::vector<std::string>{"Any"});
    // Checked while the factory still exists, so an algorithm kept by it or by the test function
    // would be counted.
    EXPECT_EQ(CountedAlgorithm::live, 0);
}

// Three ways to get no algorithm: data of the wrong count, a creation that reports success but
// yields nothing, and an unknown identifier. None of them is logged.
TEST_F(AlgorithmFactoryTest, CreatorAnswersNoneWhenTheDataDoNotSuit)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<AcceptsOne>("One", "One");
    factory.registerAlgorithm<TrueButNothing>("Nothing", "Nothing");
    ScopedLogCapture log;
    EXPECT_EQ(factory.instantiateAlgorithm("One", DataList{}), nullptr);
    EXPECT_EQ(factory.instantiateAlgorithm("Nothing", DataList{&first}), nullptr);
    EXPECT_EQ(factory.instantiateAlgorithm("Unknown", DataList{&first}), nullptr);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AlgorithmFactoryTest, ThrowingCreationIsLoggedOnceAndLeaksNothing)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<ThrowsAfterAllocating>("Throws", "Rivized;Throws");
    FakeData named("x");
    {
        // The scope ends the capture before the calls below that let exceptions through.
        ScopedLogCapture log;
        EXPECT_EQ(factory.instantiateAlgorithm("Throws", DataList{&named}), nullptr);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].level, 4);
        EXPECT_EQ(log.messages()[0].category, "");
        // The message joins the full registered name, not the display name, with the name of the
        // data object.
        EXPECT_EQ(log.messages()[0].text, "Cannot create algorithm Rivized;Throws: x");
    }
    EXPECT_EQ(CountedAlgorithm::live, 0);

    // The compatibility test lets the exception through, and so does the creator for an
    // exception of another type; neither keeps what was allocated.
    EXPECT_THROW(factory.algorithmDescriptor("Throws")->compatibilityTest(DataList{&named}), std::runtime_error);
    // An empty list makes the fake throw an int, which the creator does not catch, unlike the
    // exception in the block above.
    EXPECT_THROW(factory.instantiateAlgorithm("Throws", DataList{}), int);
    EXPECT_EQ(CountedAlgorithm::live, 0);
}

TEST_F(AlgorithmFactoryTest, ThrowingCreationLogsNothingBelowTheGlobalLevel)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<ThrowsAfterAllocating>("Throws", "Throws");
    FakeData named("x");
    ScopedLogCapture log;
    const int previous = Log::g_globalLevel;
    // The failed creation logs at level 4, so a global level of 5 suppresses it.
    Log::g_globalLevel = 5;
    EXPECT_EQ(factory.instantiateAlgorithm("Throws", DataList{&named}), nullptr);
    // Restored before the check, so the value does not carry over to other tests.
    Log::g_globalLevel = previous;
    EXPECT_TRUE(log.messages().empty());
}

// An IO algorithm is configured first with the global settings and then with the configuration
// given at registration, so on a shared key such as "location" the registered value wins.
TEST_F(AlgorithmFactoryTest, RegisteredConfigurationComesAfterTheGlobalIoSettings)
{
    Properties global;
    global.setParam("location", std::string("/global"));
    IoAlgorithm::setGlobalSettings(global);
    Properties registered;
    registered.setParam("location", std::string("/registered"));

    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<TextReader>("Reader", "IO;Reader", {}, registered);
    factory.registerAlgorithm<TextReader>("Bare", "IO;Bare");
    factory.registerAlgorithm<AcceptsOne>("One", "One");
    std::unique_ptr<IoAlgorithm> reader = factory.instantiateIoAlgorithm("Reader", DataList{});
    std::unique_ptr<IoAlgorithm> bare = factory.instantiateIoAlgorithm("Bare", DataList{});
    std::unique_ptr<Algorithm> plain = factory.instantiateAlgorithm("One", DataList{&first});
    // Cleared before the first assertion, since a failed ASSERT leaves the test at once and would
    // keep the settings for later tests.
    IoAlgorithm::setGlobalSettings({});

    ASSERT_TRUE(reader && bare && plain);
    EXPECT_EQ(static_cast<TextReader&>(*reader).configureCalls, (std::vector<Properties>{global, registered}));
    EXPECT_EQ(reader->location(), "/registered");
    EXPECT_EQ(static_cast<TextReader&>(*bare).configureCalls, std::vector<Properties>{global});
    EXPECT_TRUE(static_cast<CountedAlgorithm&>(*plain).configureCalls.empty())
        << "without a registered configuration, configure is not called";
    // Although its data suit, a class that is not an IO algorithm is not handed out by the IO
    // lookup.
    EXPECT_EQ(factory.instantiateIoAlgorithm("One", DataList{&first}), nullptr);
}

// A reader is chosen by the file name, with the ending compared regardless of case: "Notes.TXT"
// fits and "scan.nii" does not. Chosen by data, the reader fits an empty list; one object suits
// AcceptsOne, but that is no IO algorithm.
TEST_F(AlgorithmFactoryTest, ReadersAreFoundByTheFileTheyCanLoad)
{
    AlgorithmFactory factory("Rivized", false);
    factory.registerAlgorithm<AcceptsOne>("One", "One");
    factory.registerAlgorithm<TextReader>("Reader", "IO;Reader");
    EXPECT_EQ(identifiers(factory.compatibleIoDescriptors(std::string("/data/Notes.TXT"))),
              std::vector<std::string>{"Reader"});
    EXPECT_TRUE(factory.compatibleIoDescriptors(std::string("/data/scan.nii")).empty());
    EXPECT_TRUE(factory.compatibleIoDescriptors(DataList{&first}).empty());
    EXPECT_EQ(identifiers(factory.compatibleIoDescriptors(DataList{})), std::vector<std::string>{"Reader"});
}

TEST_F(AlgorithmFactoryTest, FactoriesAddedToTheFrontTakePrecedence)
{
    // The same identifier in two factories is no duplicate, as each keeps its own registrations.
    AlgorithmFactory factory("Back", false);
    factory.registerAlgorithm<AcceptsOne>("Shared", "Back;Shared");
    factory.registerAlgorithm<AcceptsOne>("BackOnly", "Back;Only");
    auto front = std::make_unique<AlgorithmFactory>("Front", false);
    front->registerAlgorithm<AcceptsAnyByValue>("Shared", "Front;Shared");
    // The outer factory takes ownership, so front is null from here on.
    factory.addAlgorithmFactoryToFront(std::move(front));

    // The added factory's descriptors come first. Both entries named "Shared" remain in the list,
    // but a lookup by identifier stops at the front one.
    EXPECT_EQ(identifiers(factory.algorithmDescriptors()), (std::vector<std::string>{"Shared", "Shared", "BackOnly"}));
    EXPECT_EQ(factory.algorithmDescriptor("Shared")->name, "Front;Shared");
    // The empty list is accepted by the front class and refused by AcceptsOne, so getting an
    // object at all already shows which registration was used.
    std::unique_ptr<Algorithm> created = factory.instantiateAlgorithm("Shared", DataList{});
    EXPECT_NE(dynamic_cast<AcceptsAnyByValue*>(created.get()), nullptr);
}
