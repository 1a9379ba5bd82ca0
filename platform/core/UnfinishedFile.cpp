#include "platform/core/UnfinishedFile.h"

#include "platform/core/TreeRemoval.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

namespace Revududu::Filesystem
{
namespace
{
// A signal handler reads the slots: they are fixed storage whose state, a lock-free atomic,
// says whether the name in it is whole.
enum SlotState : int
{
    Free,
    Filling,
    Tracked,
    Removing,
};

struct Slot
{
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, 32> slots;
}    // namespace

bool UnfinishedFile::track(const std::string& path)
{
    untrack();
    if (path.size() >= PATH_MAX)
        return false;
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(Tracked, std::memory_order_release);
        m_slot = int(i);
        return true;
    }
    return false;
}

void UnfinishedFile::untrack()
{
    if (m_slot < 0)
        return;
    // A slot that the removal has taken stays taken: the process is ending.
    int expected = Tracked;
    slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, Free, std::memory_order_acq_rel);
    m_slot = -1;
}

void removeUnfinishedFiles()
{
    for (Slot& slot : slots)
    {
        int expected = Tracked;
        if (slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acq_rel))
            removeTree(slot.path);
    }
}
}    // namespace Revududu::Filesystem
