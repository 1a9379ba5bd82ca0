/*
 * Exercises the registry that hands a request for a named resource to the repository announced for
 * it. A fake repository serves one file and logs its queries, which shows both the answer and what
 * reached it. The registry is shared by the whole process, so each test must leave it without its
 * own repository.
 */
#include "platform/core/Resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
// Serves one file and records the names it was asked for.
class OneFileRepository : public Resource::Repository
{
public:
    std::string name() const override { return "Shaders"; }
    bool contains(std::string_view fileName) const override { return fileName == "a.frag"; }
    std::optional<ByteBuffer> query(std::string_view fileName) const override
    {
        // Logged before the check, so that a query for a file it lacks would show up too.
        asked.emplace_back(fileName);
        if (!contains(fileName))
            return std::nullopt;
        return ByteBuffer{'o', 'k'};
    }

    mutable std::vector<std::string> asked;
};

bool announced(const Resource::Repository* repository)
{
    auto all = Resource::repositories();
    return std::find(all.begin(), all.end(), repository) != all.end();
}
}    // namespace

TEST(ResourceTest, PathRequestsReachTheRepositoryWithTheFileNameAlone)
{
    OneFileRepository repository;
    Resource::addRepository(&repository);
    EXPECT_EQ(Resource::query("Shaders/a.frag"), (ByteBuffer{'o', 'k'}));
    EXPECT_EQ(Resource::query("Shaders", "a.frag"), (ByteBuffer{'o', 'k'}));
    EXPECT_EQ(Resource::query("Shaders/b.frag"), std::nullopt);
    EXPECT_EQ(Resource::query("Other/a.frag"), std::nullopt);
    EXPECT_EQ(Resource::query("a.frag"), std::nullopt);
    // Five requests give two entries: "Shaders/b.frag" names this repository but is turned down
    // before query is called.
    EXPECT_EQ(repository.asked, (std::vector<std::string>{"a.frag", "a.frag"}));
    Resource::removeRepository(&repository);
}

TEST(ResourceTest, DestroyingARepositoryWithdrawsIt)
{
    auto repository = std::make_unique<OneFileRepository>();
    // Kept only to be compared with the announced pointers; it is not dereferenced after the
    // reset.
    const Resource::Repository* address = repository.get();
    Resource::addRepository(repository.get());
    ASSERT_TRUE(announced(address));
    repository.reset();
    EXPECT_FALSE(announced(address));
    EXPECT_EQ(Resource::query("Shaders/a.frag"), std::nullopt);
}
