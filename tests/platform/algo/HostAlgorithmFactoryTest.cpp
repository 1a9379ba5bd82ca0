/*
 * Asks the host factory which algorithms fit a file name or a list of data, then runs the
 * container algorithm in both directions. Built with data it writes, built without it reads;
 * either way the location is set before compute, and status and output are taken afterwards. File
 * properties travel along with the elements and are handed back separately.
 */
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/algo/SampleData.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(HostAlgorithmFactoryTest, EachFileTypeHasItsLoader)
{
    const HostAlgorithmFactory factory;
    // Only names are given, with no files behind them. "liver.STL" shows that case does not
    // matter, and a null loader means that none may be offered.
    const std::pair<const char*, const char*> cases[] = {
        {"collection.brx", "RevududuFileIoAlgorithm"}, {"liver.STL", "MeshIoAlgorithm"},
        {"scan.nii", "NiftiIoAlgorithm"},              {"collection.zip", nullptr},
    };
    for (const auto& [file, loader] : cases)
    {
        SCOPED_TRACE(file);
        // The explicit std::string selects the query by file name; the queries with a DataList
        // further down ask for writers.
        const auto loaders = factory.compatibleIoDescriptors(std::string(file));
        if (!loader)
            EXPECT_TRUE(loaders.empty());
        else
        {
            ASSERT_EQ(loaders.size(), 1u);
            EXPECT_EQ(loaders[0]->identifier, loader);
        }
    }
    auto mesh = sampleMesh();
    auto images = sampleImageSet<float>(PixelType::Float, 1, 1);
    std::vector<std::string> writers;
    for (const auto* d : factory.compatibleIoDescriptors(DataList{mesh.get()}))
        writers.push_back(d->identifier);
    EXPECT_EQ(writers, (std::vector<std::string>{"RevududuFileIoAlgorithm", "MeshIoAlgorithm"}));
    // With an image set in the list just one algorithm remains, since a writer must accept the
    // whole list and not merely one element.
    EXPECT_EQ(factory.compatibleIoDescriptors(DataList{images.get(), mesh.get()}).size(), 1u);
}

TEST(HostAlgorithmFactoryTest, TheContainerFileAlgorithmWritesAndReadsTheElements)
{
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "both.brx").string();
    auto mesh = sampleMesh();
    auto images = sampleImageSet<float>(PixelType::Float, 2, 1);
    RevududuFileIoAlgorithm writer(DataList{mesh.get(), images.get()});
    writer.setLocation(path);
    // The file's own properties, which the reader keeps unread, named in its warning: of many,
    // the first few.
    Properties fileProperties;
    // Seven properties, p0 to p6, exceed the five that the warning names, which leaves "2 more".
    for (int i = 0; i < 7; ++i)
        fileProperties.setParam("p" + std::to_string(i), i);
    writer.setKeptFileProperties(fileProperties);
    writer.compute();
    EXPECT_EQ(writer.status(), Algorithm::Success);
    // A writer produces a file, not data, so its output stays empty even on success.
    EXPECT_TRUE(writer.takeOutput().empty());

    RevududuFileIoAlgorithm reader;
    reader.setLocation(path);
    // Capturing starts after the writer has finished, so the single message expected below belongs
    // to the reader.
    ScopedLogCapture log;
    reader.compute();
    ASSERT_EQ(reader.status(), Algorithm::Success);
    ASSERT_EQ(log.messages(3).size(), 1u);
    EXPECT_EQ(log.messages(3)[0].text, "RevududuFile " + path + ": its file properties \"p0\", \"p1\", \"p2\", \"p3\", "
                                       "\"p4\" and 2 more kept unread");
    // The properties are not lost by being unread: they come back equal to those written.
    const std::optional<Properties> kept = reader.takeKeptFileProperties();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(*kept == fileProperties);
    OwningDataList read = reader.takeOutput();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->name(), "tetra");
    // A cast to a reference throws on a wrong type, so an element that is no image set fails the
    // test here.
    expectSameImages(dynamic_cast<const SharedImageSet&>(*read[1]), *images);

    RevududuFileIoAlgorithm missing;
    missing.setLocation((folder.path() / "none.brx").string());
    missing.compute();
    EXPECT_EQ(missing.status(), Algorithm::Error);
    EXPECT_TRUE(missing.takeOutput().empty());
}
