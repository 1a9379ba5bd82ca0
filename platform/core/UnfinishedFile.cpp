#include "platform/core/UnfinishedFile.h"

#include "platform/core/String.h"
#include "platform/core/TreeRemoval.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>

namespace Revududu::Filesystem
{
namespace
{
// A signal handler reads the slots and the note: they are fixed storage whose state, a
// lock-free atomic, says whether the text in it is whole.
enum SlotState : int
{
    Free,
    Filling,
    Tracked,
    Kept,
    Removing,
};

struct Slot
{
    std::atomic<int> state{Free};
    int folder = AT_FDCWD;
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, 32> slots;

// One kept file at a time has its note: the slot it belongs to, or none.
constexpr int noNote = -1;
constexpr int noteFilling = -2;
std::atomic<int> noteOwner{noNote};
char noteText[2 * PATH_MAX + 256];
}    // namespace

bool UnfinishedFile::track(const std::string& path)
{
    return track(AT_FDCWD, path);
}

bool UnfinishedFile::track(int folder, const std::string& name)
{
    untrack();
    if (name.size() >= PATH_MAX)
        return false;
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].path, name.c_str(), name.size() + 1);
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
    int owner = m_slot;
    noteOwner.compare_exchange_strong(owner, noNote, std::memory_order_acq_rel);
    // A slot that the removal has taken stays taken: the process is ending.
    for (int expected : {Tracked, Kept})
        if (slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, Free, std::memory_order_acq_rel))
            break;
    m_slot = -1;
}

void UnfinishedFile::keep(const std::string& note)
{
    if (m_slot < 0)
        return;
    int expected = Tracked;
    if (!slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, Kept, std::memory_order_acq_rel))
        return;
    int none = noNote;
    if (!noteOwner.compare_exchange_strong(none, noteFilling, std::memory_order_acquire))
        return;
    // Written as the host's other lines are, as a terminal shows it whole: it names a path.
    const std::string line = String::printableLine(note);
    const std::size_t length = std::min(line.size(), sizeof(noteText) - 1);
    std::memcpy(noteText, line.data(), length);
    noteText[length] = '\0';
    noteOwner.store(m_slot, std::memory_order_release);
}

void removeUnfinishedFiles()
{
    for (Slot& slot : slots)
    {
        int expected = Tracked;
        if (slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acq_rel))
            removeTree(slot.folder, slot.path);
    }
}

const char* keptFileNote()
{
    return noteOwner.load(std::memory_order_acquire) >= 0 ? noteText : nullptr;
}
}    // namespace Revududu::Filesystem
