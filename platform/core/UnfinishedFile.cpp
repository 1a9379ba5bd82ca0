#include "platform/core/UnfinishedFile.h"

#include "platform/core/String.h"
#include "platform/core/TreeRemoval.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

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
    Replacing,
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

std::atomic<std::uint64_t> replacedCount{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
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
    for (int expected : {Tracked, Kept, Replacing})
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
    const std::string line = String::printableLine(note, String::lineLengthLimit - keptNotePrefixRoom);
    const std::size_t length = std::min(line.size(), sizeof(noteText) - 1);
    std::memcpy(noteText, line.data(), length);
    noteText[length] = '\0';
    noteOwner.store(m_slot, std::memory_order_release);
}

void UnfinishedFile::beginReplacing()
{
    int expected = Tracked;
    if (m_slot >= 0)
        slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, Replacing, std::memory_order_acq_rel);
}

void UnfinishedFile::endReplacing(bool replaced)
{
    if (m_slot < 0)
        return;
    // Counted before the slot goes: an interruption in between counts it once more, which
    // still says that the target changed.
    if (replaced)
        replacedCount.fetch_add(1, std::memory_order_acq_rel);
    int expected = Replacing;
    // A slot that the removal has taken stays taken: the process is ending.
    if (slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, replaced ? Free : Tracked,
                                                                 std::memory_order_acq_rel) &&
        replaced)
        m_slot = -1;
}

void UnfinishedFile::targetWhole()
{
    if (m_slot < 0)
        return;
    replacedCount.fetch_add(1, std::memory_order_acq_rel);
    // One step takes the file from the kept ones, whose note an interruption gives, to those it
    // removes.
    int expected = Kept;
    slots[std::size_t(m_slot)].state.compare_exchange_strong(expected, Tracked, std::memory_order_acq_rel);
    int owner = m_slot;
    noteOwner.compare_exchange_strong(owner, noNote, std::memory_order_acq_rel);
}

void removeUnfinishedFiles()
{
    for (Slot& slot : slots)
    {
        int expected = Tracked;
        if (slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acq_rel))
            removeTree(slot.folder, slot.path);
        // Gone from its name, the file took its target's place before the removal came.
        else if (expected == Replacing &&
                 slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acq_rel) &&
                 ::unlinkat(slot.folder, slot.path, 0) != 0 && errno == ENOENT)
            replacedCount.fetch_add(1, std::memory_order_acq_rel);
    }
}

const char* keptFileNote()
{
    const int owner = noteOwner.load(std::memory_order_acquire);
    return owner >= 0 && slots[std::size_t(owner)].state.load(std::memory_order_acquire) == Kept ? noteText : nullptr;
}

std::uint64_t replacedTargets()
{
    return replacedCount.load(std::memory_order_acquire);
}
}    // namespace Revududu::Filesystem
