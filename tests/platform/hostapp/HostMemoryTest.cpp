// What an open costs the stand-in host in memory: what a container file holds, held once (an
// image, a long list of its properties), and a collection archive whose metadata would take far
// more memory than it holds refused in one line, with nothing left of its extraction, however
// little memory the host has.
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/hostapp/EditedArchives.h"
#include "tests/platform/hostapp/HostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// An address space of that many bytes for the host started by the command that follows; none
/// under the sanitizers, whose address space is theirs to reserve.
std::string addressSpaceOf([[maybe_unused]] std::uint64_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    return {};
#else
    return "prlimit --as=" + std::to_string(bytes) + " ";
#endif
}

/// The most resident memory the host took, in bytes, opening the file within an address space of
/// 1 GiB, so that a host that takes far more than the file holds is stopped short rather than
/// let loose on the machine; -1 when it failed. Measured by /usr/bin/time, whose child the host
/// is, which writes it beside the file: a process started from this one would count this one's
/// resident memory as its own up to its start.
long long peakBytesOpening(const std::string& file)
{
    const std::string report = file + ".peak";
    if (runTool("/usr/bin/time -o " + shellQuoted(report) + " -f %M " + addressSpaceOf(std::uint64_t(1) << 30) +
                shellQuoted(RIVIZED_HOST) + " " + shellQuoted(file) + " >/dev/null")
            .exitCode != 0)
        return -1;
    long long kilobytes = -1;
    std::ifstream(report) >> kilobytes;
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

/// An image set of one image of that many slices of 512 x 512 bytes.
std::unique_ptr<SharedImageSet> slices(int count)
{
    auto mem = std::make_shared<TypedImage<std::uint8_t>>(
        ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(512, 512, count), 1));
    std::fill(mem->pointer(), mem->pointer() + mem->size(), std::uint8_t(7));
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(mem, Eigen::Matrix4d::Identity()));
    set->setName("slices");
    return set;
}

/// Saves the image set as a container file, with these file properties when there are any.
void saveContainerFile(const std::string& path, SharedImageSet& images,
                       std::optional<Properties> fileProperties = std::nullopt)
{
    RevududuFile file(path);
    if (fileProperties)
        file.setFileProperties(std::move(*fileProperties));
    ASSERT_TRUE(file.save(DataList{&images}));
}

/// A tree of one parameter, a list of that many empty texts: four bytes each in a container file.
Properties listOfEmptyTexts(std::size_t count)
{
    Properties::Value list;
    list.shape = Properties::Value::Shape::List;
    list.items.reserve(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        list.items.push_back("");
    Properties tree;
    tree.setParamValue("list", std::move(list));
    return tree;
}
}    // namespace

// Opening a container file costs the host what the file holds, and not that again for the
// file's own bytes, nor for a copy: an image, or a list of millions of texts among the file's
// properties, which the host keeps unread to write back. Compared with the same file without
// them, the peak of resident memory grows by at most 1.3 times the bytes they take in the file.
TEST(HostMemoryTest, AnOpenedContainerFileHoldsWhatItHoldsOnce)
{
    Filesystem::TemporaryDirectory folder;
    const auto path = [&folder](const std::string& name) { return (folder.path() / name).string(); };
    const std::unique_ptr<SharedImageSet> small = slices(1);
    saveContainerFile(path("small.brx"), *small);
    saveContainerFile(path("image.brx"), *slices(256));
    saveContainerFile(path("list.brx"), *small, listOfEmptyTexts(std::size_t(8) << 20));
    const long long without = peakBytesOpening(path("small.brx"));
    ASSERT_GT(without, 0);
    for (const std::string name : {"image.brx", "list.brx"})
    {
        SCOPED_TRACE(name);
        const auto added = double(std::filesystem::file_size(path(name)) - std::filesystem::file_size(path("small.brx")));
        const long long with = peakBytesOpening(path(name));
        ASSERT_GT(with, 0);
        EXPECT_LT(double(with - without), 1.3 * added)
            << "peak " << with << " bytes, " << without << " without the " << added << " bytes added to the file";
    }
}

// An open holds the metadata trees of all its structures until it ends, and reads them all
// against one budget: an archive of 200 structures whose metadata each hold 120,000 empty
// objects (360 KB, a tree of 20 MB, each within a bound of its own) once took gigabytes. The
// host refuses it in one line when the trees read outgrow what was read (the objects in a group
// the import reads, "Configuration"), or when the copy of what the import keeps unread would,
// with the trees (30,000 objects beside the groups it reads, whose tree fits: each once took
// twice its tree again, uncounted), and leaves nothing in the temporary folder, within an
// address space of 1 GiB.
// (Under the sanitizers the address space is theirs to reserve, and the host runs without a
// limit.)
TEST(HostMemoryTest, AnArchiveWhoseMetadataWouldOutgrowItIsRefusedInOneLineAndLeavesNothing)
{
    Filesystem::TemporaryDirectory folder;
    const std::string spine = (folder.path() / "spine.zip").string();
    ASSERT_EQ(runHost(shellQuoted(RIVIZED_SAMPLE_SPINE) + " --save " + shellQuoted(spine)).first, 0);
    const auto emptyObjects = [](int count) {
        std::string list = "[{}";
        for (int i = 1; i < count; ++i)
            list += ",{}";
        return list + "]";
    };
    struct Case
    {
        const char* name;
        std::string members;
        std::string why;
    };
    const Case cases[] = {
        {"read", R"("Configuration": {"@children": )" + emptyObjects(120000) + "}",
         "/metadata.json: its metadata.json cannot be read: its tree, with the "},
        {"kept", R"("@children": )" + emptyObjects(30000),
         "/metadata.json: what no reader reads of it, kept to be written back, would take, with the trees read, "
         "more than "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Filesystem::Path temporary = folder.path() / c.name;
        ASSERT_TRUE(Filesystem::createDirectories(temporary));
        const std::string dense = (folder.path() / (std::string(c.name) + ".zip")).string();
        const std::string metadata = R"({"matrixToWorld": "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", )"
                                     R"("serializationID": "revududu.GenericAnatomicalStructure", )" +
                                     c.members + "}";
        EntryChanges structures;
        for (int i = 0; i < 200; ++i)
            structures.push_back({"S" + std::to_string(1000 + i) + "/metadata.json", metadata});
        ASSERT_TRUE(SampleData::makeRawArchive(dense, entriesWith(spine, structures)));

        const ToolRun run = hostRun(shellQuoted(dense), "TMPDIR=" + shellQuoted(temporary.string()) + " " +
                                                            addressSpaceOf(std::uint64_t(1) << 30));
        EXPECT_EQ(run.exitCode, 2);
        const std::string refusal =
            "rivized-host: cannot open " + dense + ": Issue reading metadata: " + dense + "/S10";
        EXPECT_TRUE(run.output.starts_with(refusal)) << run.output;
        EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(" bytes of JSON read, and 32 MiB)"), std::string::npos) << run.output;
        if (c.name == std::string("read"))
        {
            EXPECT_NE(run.output.find(" (in /Configuration/@children/"), std::string::npos) << run.output;
        }
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
    }
}

// However little memory the host has, it lists what the plug-in registered or ends in one line,
// never in an abort: within 95 MiB, memory ran out while the plug-in's static objects were made
// inside the system's loader, or while the plug-in initialised, and the host ended with
// "terminate called after throwing an instance of 'std::bad_alloc'" and exit code 134. The
// smallest address space the host lists within is sought between 60 and 200 MiB, and the MiB
// below it swept in steps of 64 KiB: the host's steps that ran out of memory did so in windows
// of a few hundred KiB there.
TEST(HostMemoryTest, AHostStartedWithinAnyAddressSpaceListsOrEndsInOneLine)
{
    if (addressSpaceOf(1).empty())
        GTEST_SKIP() << "the sanitizers reserve the address space";
    constexpr std::uint64_t kibibyte = 1024;
    constexpr std::uint64_t mebibyte = 1024 * kibibyte;
    const auto listedWithin = [](std::uint64_t bytes) {
        const ToolRun run = hostRun("--list", addressSpaceOf(bytes));
        if (run.exitCode != 0)
        {
            EXPECT_NE(run.exitCode, 134) << bytes << " bytes: " << run.output;
            EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << bytes << " bytes: " << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << bytes << " bytes: " << run.output;
        }
        return run.exitCode == 0;
    };
    std::uint64_t failing = 60 * mebibyte;
    std::uint64_t listing = 200 * mebibyte;
    ASSERT_TRUE(listedWithin(listing));
    ASSERT_FALSE(listedWithin(failing));
    while (listing - failing > 64 * kibibyte)
    {
        const std::uint64_t middle = (failing + listing) / 2;
        (listedWithin(middle) ? listing : failing) = middle;
    }
    for (std::uint64_t bytes = listing - mebibyte; bytes < failing; bytes += 64 * kibibyte)
        listedWithin(bytes);
}
