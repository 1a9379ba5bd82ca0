#include "platform/core/SignalImpl.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
// The handler every variant calls: what a store's listener might do with a key and a value.
struct Sum
{
    long long* total;
    void operator()(const std::string& key, int value) const { *total += value + static_cast<long long>(key.size()); }
};

// Anchor: the same handlers called from a plain array of callables, with no bookkeeping. The
// signal's figures read as a ratio to this one.
void BM_CallFunctionArray(benchmark::State& state)
{
    long long sum = 0;
    std::vector<std::function<void(const std::string&, int)>> handlers(state.range(0), Sum{&sum});
    const std::string key = "Vertebra.L1";
    for (auto _ : state)
    {
        for (const auto& handler : handlers)
            handler(key, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallFunctionArray)->Arg(0)->Arg(1)->Arg(10);

// Emission of a store-like signal (a key and a value) to n handlers.
void BM_EmitSignal(benchmark::State& state)
{
    SignalImpl<false, const std::string&, int> signal;
    long long sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        signal.connect(Sum{&sum});
    const std::string key = "Vertebra.L1";
    for (auto _ : state)
    {
        signal.emitSignal(key, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitSignal)->Arg(0)->Arg(1)->Arg(10);

// The guarded argument-less signal, which locks for every emission.
void BM_EmitGuardedSignal(benchmark::State& state)
{
    SignalImpl<true> signal;
    long long calls = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        signal.connect([&calls] { ++calls; });
    for (auto _ : state)
    {
        signal.emitSignal();
        benchmark::DoNotOptimize(calls);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitGuardedSignal)->Arg(0)->Arg(1)->Arg(10);
}    // namespace
