// Filling a keypoint store with N entries, then replacing and modifying every entry, for
// N = 10 ... 10^4, with no slot and with three slots connected to each signal. A lookup costs
// log N key comparisons and an entry finds its own key without walking the store, so every
// row should grow as N log N (the reported complexity); a store whose entries search their
// store for their key would grow as N^2 in the replace and modify rows.
#include "bench/SmokeRun.h"
#include "model/KeyValueStore.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Revududu;
using Keypoints = KeyValueStore<Eigen::Vector3d>;

namespace
{
// Standard-key-like names, handed out in an order unrelated to their byte order.
std::vector<std::string> keys(long n)
{
    std::vector<std::string> names;
    names.reserve(std::size_t(n));
    for (long i = 0; i < n; ++i)
        names.push_back(fmt::format("Revududu.Spine.Vertebra.{:06d}", (i * 7919) % n));
    return names;
}

struct Slots
{
    long calls = 0;
};

void connect(Keypoints& store, int slotCount, Slots& slots)
{
    for (int i = 0; i < slotCount; ++i)
    {
        store.entryAdded.connect([&slots](const std::string&, Keypoints::Entry&) { ++slots.calls; });
        store.entryRemoved.connect([&slots](const std::string&, const Eigen::Vector3d&) { ++slots.calls; });
        store.entryModified.connect(
            [&slots](const std::string&, const Eigen::Vector3d&, Keypoints::Entry&) { ++slots.calls; });
    }
}

// The size for the complexity fit, and the slot calls per iteration (n per slot when the slots
// are connected), which shows that they really ran.
void report(benchmark::State& state, const Slots& slots)
{
    state.SetComplexityN(state.range(0));
    state.counters["slotCalls"] = benchmark::Counter(double(slots.calls), benchmark::Counter::kAvgIterations);
}

void fill(Keypoints& store, const std::vector<std::string>& names)
{
    for (const std::string& key : names)
        store[key] = Eigen::Vector3d(1, 2, 3);
}

void insert(benchmark::State& state, int slotCount)
{
    const std::vector<std::string> names = keys(state.range(0));
    const Eigen::Matrix4d structure = Eigen::Matrix4d::Identity();
    Slots slots;
    for (auto _ : state)
    {
        Keypoints store(&structure);
        connect(store, slotCount, slots);
        fill(store, names);
        benchmark::DoNotOptimize(store.size());
    }
    report(state, slots);
}

// A store of n keypoints with slotCount slots on each signal, for the benchmarks that change
// entries already there.
struct FilledStore
{
    FilledStore(long n, int slotCount)
        : names(keys(n))
    {
        connect(store, slotCount, slots);
        fill(store, names);
        slots.calls = 0;
    }

    const std::vector<std::string> names;
    const Eigen::Matrix4d structure = Eigen::Matrix4d::Identity();
    Slots slots;
    Keypoints store{&structure};
};

// Through the inserting lookup, as callers replace a value they know by key.
void replace(benchmark::State& state, int slotCount)
{
    FilledStore filled(state.range(0), slotCount);
    double x = 0.0;
    for (auto _ : state)
    {
        x += 1.0;
        for (const std::string& key : filled.names)
            filled.store[key] = Eigen::Vector3d(x, 2, 3);
    }
    report(state, filled.slots);
}

// Through the inserting lookup as well, resynchronising the local copy.
void modify(benchmark::State& state, int slotCount)
{
    FilledStore filled(state.range(0), slotCount);
    for (auto _ : state)
        for (const std::string& key : filled.names)
        {
            Keypoints::Entry& entry = filled.store[key];
            entry.modify([&entry] { entry.value().x() += 1.0; }, true);
        }
    report(state, filled.slots);
}

void storeSizes(benchmark::internal::Benchmark* benchmark)
{
    // The brief run that keeps benchmarks building stops short of the largest store.
    const long largest = Bench::smokeRun() ? 1000 : 10'000;
    for (long n = 10; n <= largest; n *= 10)
        benchmark->Arg(n);
    benchmark->Complexity(benchmark::oNLogN);
}
}    // namespace

BENCHMARK_CAPTURE(insert, noSlots, 0)->Apply(storeSizes);
BENCHMARK_CAPTURE(insert, threeSlots, 3)->Apply(storeSizes);
BENCHMARK_CAPTURE(replace, noSlots, 0)->Apply(storeSizes);
BENCHMARK_CAPTURE(replace, threeSlots, 3)->Apply(storeSizes);
BENCHMARK_CAPTURE(modify, noSlots, 0)->Apply(storeSizes);
BENCHMARK_CAPTURE(modify, threeSlots, 3)->Apply(storeSizes);
