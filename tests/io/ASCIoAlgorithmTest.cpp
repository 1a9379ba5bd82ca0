#include "io/ASCIoAlgorithm.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(ASCIoAlgorithmTest, OneCollectionGivesItsExporterNoneTheImporter)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        IoAlgorithm::IoMode mode;
        const AnatomicalStructureCollection* exported;
    };
    const Case cases[] = {
        {"a collection", {d.first.get()}, IoAlgorithm::IoMode::Write, d.first.get()},
        {"nothing", {}, IoAlgorithm::IoMode::Read, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Algorithm* out = nullptr;
        ASSERT_TRUE(ASCIoAlgorithm::createCompatible(c.data, &out));
        const std::unique_ptr<ASCIoAlgorithm> io(dynamic_cast<ASCIoAlgorithm*>(out));
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->ioMode(), c.mode);
        EXPECT_EQ(io->exportCollection(), c.exported);
        EXPECT_EQ(io->supportedLocations(), IoAlgorithm::FileLocation);
    }
}

// No collection file format can be read yet: the host must not pick the importer as a loader.
TEST(ASCIoAlgorithmTest, TheImporterClaimsNoFileYet)
{
    const ASCIoAlgorithm importer;
    EXPECT_TRUE(importer.supportedFileExtensions().empty());
    for (const char* path : {"collection.zip", "collection.brx", "COLLECTION.ZIP", "collection"})
        EXPECT_FALSE(importer.canLoad(path)) << path;
}
