#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
/// Creators filed by identifier, in registration order; filing an identifier again replaces
/// its creator in place. Safe to use from several threads.
template <class Creator>
class CreatorRegistry
{
public:
    void file(const std::string& id, Creator creator)
    {
        std::lock_guard lock(m_mutex);
        for (auto& [existingId, existing] : m_creators)
            if (existingId == id)
            {
                existing = std::move(creator);
                return;
            }
        m_creators.emplace_back(id, std::move(creator));
    }

    /// A copy of the creator filed under the identifier; empty when there is none.
    Creator find(const std::string& id) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [existingId, existing] : m_creators)
            if (existingId == id)
                return existing;
        return {};
    }

    std::vector<std::string> ids() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> result;
        for (const auto& entry : m_creators)
            result.push_back(entry.first);
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Creator>> m_creators;
};
}    // namespace Revududu
