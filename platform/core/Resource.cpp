/*
 * Keeps a process-wide list of announced repositories and looks files up in it. Two parallel
 * vectors under one mutex hold the pointers and their names, and a lookup works on a copy of the
 * pointers.
 */
#include "platform/core/Resource.h"

#include "platform/core/HostJournal.h"

#include <algorithm>
#include <mutex>

namespace Revududu::Resource
{
namespace
{
struct Registry
{
    std::mutex mutex;
    std::vector<Repository*> repositories;
    std::vector<std::string> names;    // as announced; a repository being destroyed cannot be asked
};

Registry& registry()
{
    // Built on first use, so a repository announced during static initialisation finds it ready.
    static Registry r;
    return r;
}
}    // namespace

Repository::~Repository()
{
    removeRepository(this);
}

void addRepository(Repository* repository)
{
    if (!repository)
        return;
    std::string name = repository->name();
    HostJournal::record("ResourceRepository", name);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.repositories.push_back(repository);
    r.names.push_back(std::move(name));
}

void removeRepository(const Repository* repository)
{
    Registry& r = registry();
    std::string name;
    {
        std::lock_guard lock(r.mutex);
        for (std::size_t i = 0; i < r.repositories.size(); ++i)
            if (r.repositories[i] == repository)
            {
                name = r.names[i];
                // Both lists lose the same index, so names[i] keeps belonging to repositories[i].
                r.repositories.erase(r.repositories.begin() + std::ptrdiff_t(i));
                r.names.erase(r.names.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    HostJournal::record("ResourceRepositoryRemoved", name);
}

std::vector<Repository*> repositories()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.repositories;
}

std::optional<ByteBuffer> query(std::string_view repositoryName, std::string_view fileName)
{
    // The copy leaves the mutex free during these virtual calls. Among repositories of the same
    // name, the first announced that contains the file answers, and its result is final even when
    // it is none.
    for (Repository* repository : repositories())
        if (repository->name() == repositoryName && repository->contains(fileName))
            return repository->query(fileName);
    return std::nullopt;
}

std::optional<ByteBuffer> query(std::string_view path)
{
    auto slash = path.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // Only the first slash splits: "a/b/c" asks repository "a" for "b/c".
    return query(path.substr(0, slash), path.substr(slash + 1));
}
}    // namespace Revududu::Resource
