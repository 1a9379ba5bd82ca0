/*
 * Keeps one process-wide list of registrations behind a mutex, which recording, copying out and
 * clearing each hold until they are done.
 */
#include "platform/core/HostJournal.h"

#include <mutex>

namespace Revududu::HostJournal
{
namespace
{
struct State
{
    std::mutex mutex;
    std::vector<Entry> entries;
};

State& state()
{
    // Built at the first call, so recording works even during static initialisation.
    static State s;
    return s;
}
}    // namespace

void record(std::string registry, std::string identifier, std::string name)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.entries.push_back({std::move(registry), std::move(identifier), std::move(name)});
}

std::vector<Entry> entries()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.entries;
}

void clear()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
}
}    // namespace Revududu::HostJournal
