#pragma once

#include "platform/core/ByteBuffer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Resource
{
/// A named collection of resource files that the host serves by "repository name/file name".
/// The host does not own repositories; a repository withdraws itself when destroyed.
class Repository
{
public:
    virtual ~Repository();
    virtual std::string name() const = 0;
    virtual bool contains(std::string_view fileName) const = 0;
    virtual std::optional<ByteBuffer> query(std::string_view fileName) const = 0;
};

void addRepository(Repository* repository);
void removeRepository(const Repository* repository);
/// The announced repositories, in announcement order.
std::vector<Repository*> repositories();

/// The file of the named repository, or none.
std::optional<ByteBuffer> query(std::string_view repositoryName, std::string_view fileName);
/// A resource addressed as "repository name/file name", or none.
std::optional<ByteBuffer> query(std::string_view path);
}    // namespace Revududu::Resource
