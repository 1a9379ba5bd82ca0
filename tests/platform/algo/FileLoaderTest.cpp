/*
 * Loads files by path through FileLoader, which finds a reader among the factories in the shared
 * registry, so each test registers the host factory first and clears the registry at the end.
 * Files are written to a temporary folder, some intact, some unusable, some damaged in part. The
 * loader returns the elements or nothing, and keeps the error message and the list of dropped
 * elements for the caller to ask afterwards.
 */
#include "platform/algo/FileLoader.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/algo/SampleData.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(FileLoaderTest, LoadsThroughTheRegisteredLoaderOrSaysWhyNot)
{
    FactoryRegistry::get().addAlgorithmFactory(std::make_unique<HostAlgorithmFactory>());
    Filesystem::TemporaryDirectory folder;
    const std::string saved = (folder.path() / "mesh.brx").string();
    auto mesh = sampleMesh();
    ASSERT_TRUE(RevududuFile(saved).save(DataList{mesh.get()}));
    const std::string unknown = (folder.path() / "scan.xyz").string();
    const std::string broken = (folder.path() / "broken.brx").string();
    // This file must exist, or the failure would be the missing file and not the unknown
    // extension.
    std::ofstream(unknown) << "1 2 3\n";
    // The extension is known but the content is not, so a loader is found and fails itself.
    std::ofstream(broken) << "not a container file";

    IO::FileLoader loader;
    std::optional<OwningDataList> read = loader.load(saved);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0]->name(), "tetra");
    EXPECT_EQ(loader.errorMessage(), "");

    // Each path fails at a later stage than the one before: finding the file, finding a loader,
    // reading the content.
    const std::pair<std::string, std::string> failures[] = {
        {(folder.path() / "none.brx").string(), "no such file"},
        {unknown, "no loader for \".xyz\" files yet"},
        // The loader's own error says why, in place of its status.
        {broken, "Cannot read RevududuFile " + broken + ": it is not a RevududuFile"},
    };
    for (const auto& [path, reason] : failures)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(loader.load(path));
        // rfind from position 0 can match only at the start, so this is a prefix test and text
        // after the reason is allowed.
        EXPECT_EQ(loader.errorMessage().rfind("cannot open " + path + ": " + reason, 0), 0u) << loader.errorMessage();
    }
    // The loader's error is logged too, unless the caller shows the message itself.
    for (const int flags : {int(IO::FileLoader::NoFlags), int(IO::FileLoader::ReasonOnlyInMessage)})
    {
        // A new capture for each flag keeps the count of one run out of the next.
        ScopedLogCapture log;
        EXPECT_FALSE(loader.load(broken, flags));
        EXPECT_EQ(log.messages(Log::Error).size(), flags == IO::FileLoader::NoFlags ? 1u : 0u);
    }
    FactoryRegistry::get().clear();
}

TEST(FileLoaderTest, AFileReadInPartGivesTheRestAndNamesWhatWasDropped)
{
    FactoryRegistry::get().addAlgorithmFactory(std::make_unique<HostAlgorithmFactory>());
    Filesystem::TemporaryDirectory folder;
    const std::string path = (folder.path() / "meshes.brx").string();
    auto first = sampleMesh();
    auto second = sampleMesh();
    second->setName("second");
    ByteBuffer bytes;
    ASSERT_TRUE(RevududuFile(bytes).save(DataList{first.get(), second.get()}));
    // Index 1 is the second mesh, so the first stays readable.
    damageMeshBlock(bytes, 1);
    // Binary mode keeps the bytes as they are; newline translation on some platforms would damage
    // the file further.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    IO::FileLoader loader;
    std::optional<OwningDataList> read = loader.load(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0]->name(), "tetra");
    // Position 1 stays as a null entry, so callers must check elements before using them.
    EXPECT_EQ((*read)[1], nullptr) << "the dropped element keeps its place";
    EXPECT_EQ(loader.dropped(), std::vector<std::string>{"element 1 (\"second\", block type 2): its content is corrupt"});
    FactoryRegistry::get().clear();
}
