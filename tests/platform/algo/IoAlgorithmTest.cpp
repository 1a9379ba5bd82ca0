/*
 * Checks through TextReader what IoAlgorithm adds: a location carried in the configuration, a file
 * check by extension, and a query for failure.
 */
#include "platform/algo/IoAlgorithm.h"

#include "tests/platform/algo/FakeAlgorithms.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(IoAlgorithmTest, LocationTravelsWithTheConfiguration)
{
    TextReader reader;
    reader.setLocation("/data/a.txt");
    Properties configuration;
    reader.configuration(&configuration);
    std::string location;
    EXPECT_TRUE(configuration.param("location", location));
    EXPECT_EQ(location, "/data/a.txt");

    // The same key works in both directions, so a changed configuration moves the reader to
    // another file.
    configuration.setParam("location", std::string("/data/b.txt"));
    reader.configure(&configuration);
    EXPECT_EQ(reader.location(), "/data/b.txt");
}

TEST(IoAlgorithmTest, CanLoadComparesTheExtensionInAnyCase)
{
    TextReader reader;
    struct Case
    {
        const char* path;
        bool loadable;
    };
    // Only the last extension counts: "a.txt.gz" ends in gz, and "txt" has no dot at all.
    const Case cases[] = {{"a.txt", true}, {"/d/B.TXT", true}, {"a.txt.gz", false}, {"txt", false}, {"a.", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.canLoad(c.path), c.loadable);
    }
}

TEST(IoAlgorithmTest, FailTellsAFailedRunOnly)
{
    struct Failing : TextReader
    {
        void compute() override { setStatus(Error); }
    } reader;
    // Before any run there is no failure to report.
    EXPECT_FALSE(reader.fail());
    reader.compute();
    EXPECT_TRUE(reader.fail());
}
