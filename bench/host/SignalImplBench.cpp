#include "host/SignalImpl.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Revududu;

namespace
{
// Emission of a store-like signal (a key and a value) to n trivial handlers.
void BM_EmitSignal(benchmark::State& state)
{
    SignalImpl<false, const std::string&, int> signal;
    long long sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        signal.connect([&sum](const std::string& key, int value) { sum += value + static_cast<long long>(key.size()); });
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
