// What an open costs the stand-in host in memory: what a container file holds, held once (an
// image, a long list of its properties).
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/hostapp/HostProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The most resident memory the host took, in bytes, opening the file; -1 when it failed.
long long peakBytesOpening(const std::string& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string host = RIVIZED_HOST;
    std::string opened = file;
    char* argv[] = {host.data(), opened.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, host.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss * 1024LL;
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
