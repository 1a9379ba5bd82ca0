/*
 * Loads data objects from named resources, using a repository that serves byte buffers from
 * memory. A one-triangle mesh is saved to a container buffer, offered under a file name and read
 * back through loadFromResource. The failing cases separate a resource that cannot be retrieved
 * from one whose bytes cannot be read; both must give an empty list and one error.
 */
#include "imageutils/LoadFromResource.h"

#include "platform/algo/RevududuFile.h"
#include "platform/core/Resource.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"

#include <gtest/gtest.h>

#include <map>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
// Constructing one is enough to make its files available under name(), as it registers itself.
class TestRepository : public Resource::Repository
{
public:
    explicit TestRepository(std::map<std::string, ByteBuffer, std::less<>> files)
        : m_files(std::move(files))
    {
        // Runs after m_files is filled, so the repository can answer from the moment it is
        // registered.
        Resource::addRepository(this);
    }
    std::string name() const override { return "RivizedTestResources"; }
    bool contains(std::string_view fileName) const override { return m_files.find(fileName) != m_files.end(); }
    std::optional<ByteBuffer> query(std::string_view fileName) const override
    {
        const auto found = m_files.find(fileName);
        // An unknown name gives nullopt, while a known file of zero bytes gives an empty buffer;
        // the "empty.brx" case depends on that difference.
        return found == m_files.end() ? std::nullopt : std::optional<ByteBuffer>(found->second);
    }

private:
    // The transparent std::less<> lets find() take a string_view without building a std::string.
    std::map<std::string, ByteBuffer, std::less<>> m_files;
};

ByteBuffer containerWithTriangle()
{
    Mesh triangle("triangle");
    triangle.addVertex({0, 0, 0});
    triangle.addVertex({1, 0, 0});
    triangle.addVertex({0, 2, 0});
    triangle.addFace({0, 1, 2});
    ByteBuffer bytes;
    RevududuFile file(bytes);
    // The list only points to the local mesh, which has to live until save returns. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(file.save(DataList{&triangle}));
    return bytes;
}
}    // namespace

TEST(LoadFromResourceTest, AContainerFileInARepositoryLoads)
{
    const TestRepository repository({{"triangle.brx", containerWithTriangle()}});
    ScopedLogCapture log;
    OwningDataList loaded = loadFromResource("RivizedTestResources", "triangle.brx");
    ASSERT_EQ(loaded.size(), 1u);
    const auto* mesh = dynamic_cast<const Mesh*>(loaded[0]);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->numberOfFaces(), 1);
    EXPECT_EQ(mesh->vertex(2), Eigen::Vector3d(0, 2, 0));
    EXPECT_TRUE(log.messages(Log::Error).empty());
}

TEST(LoadFromResourceTest, AMissingResourceOrGarbageGivesNothingAndOneError)
{
    ByteBuffer truncated = containerWithTriangle();
    // Half of a valid container: it starts correctly and ends too early, unlike the garbage bytes.
    truncated.resize(truncated.size() / 2);
    const TestRepository repository({{"garbage.brx", ByteBuffer{'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'}},
                                     {"truncated.brx", truncated},
                                     {"empty.brx", {}}});
    // "garbage.brx" appears twice: under an unknown repository it fails at retrieval, under the
    // registered one at reading.
    const struct
    {
        const char* repository;
        const char* name;
        const char* error;
    } cases[] = {
        {"RivizedTestResources", "missing.brx", "Failed to retrieve the resource"},
        {"NoSuchRepository", "garbage.brx", "Failed to retrieve the resource"},
        {"RivizedTestResources", "garbage.brx", "Failed to load resource as RevududuFile"},
        {"RivizedTestResources", "truncated.brx", "Failed to load resource as RevududuFile"},
        {"RivizedTestResources", "empty.brx", "Failed to load resource as RevududuFile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh capture per case keeps earlier errors out of the count.
        ScopedLogCapture log;
        EXPECT_TRUE(loadFromResource(c.repository, c.name).empty());
        std::vector<Log::Message> ours;
        for (const Log::Message& m : log.messages(Log::Error))
            if (m.category.empty())
                ours.push_back(m);
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_EQ(ours[0].text, c.error);
    }
}
