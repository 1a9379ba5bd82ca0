// Restyling a whole collection: 100 structures of 30 objects each, every object matched against
// the 101 rules of the built-in sheets and its matching rules combined with its own attributes,
// exactly as the display asks for one object's style. There is nothing to compare
// against but the naive re-combination itself, which is what runs: no cache. Target: a whole
// restyle (3,000 objects) in under 16 ms on one core, one frame at 60 Hz.
#include "bench/display/StyledStructures.h"
#include "display/ASCDisplayOptions.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Revududu;
using RivizedPlugin::ContentType;

template <class Store>
void restyle(const ASCDisplayOptions& options, const AnatomicalStructure& structure, const Store& store,
             ContentType type, const std::set<std::string>& states, std::size_t& objects)
{
    for (const auto& [key, entry] : store)
    {
        Properties style = options.combinedStyles(structure, type, key, states);
        benchmark::DoNotOptimize(style);
        ++objects;
    }
}

void BM_RestyleCollection(benchmark::State& state)
{
    const ASCDisplayOptions options;
    const auto structures = Bench::styledStructures();
    std::vector<std::set<std::string>> states;
    for (std::size_t i = 0; i < structures.size(); ++i)
        states.push_back(Bench::pseudoClassesOf(i));

    std::size_t objects = 0;
    for (auto _ : state)
    {
        objects = 0;
        for (std::size_t i = 0; i < structures.size(); ++i)
        {
            const GenericAnatomicalStructure& structure = *structures[i];
            restyle(options, structure, structure.meshes(), ContentType::Meshes, states[i], objects);
            restyle(options, structure, structure.keypoints(), ContentType::Keypoints, states[i], objects);
            restyle(options, structure, structure.planes(), ContentType::Planes, states[i], objects);
            restyle(options, structure, structure.pointClouds(), ContentType::PointClouds, states[i], objects);
            restyle(options, structure, structure.splines(), ContentType::Splines, states[i], objects);
        }
    }
    state.counters["objects"] = double(objects);
    state.counters["rules"] = double(options.allStyles().size());
    state.counters["objects/s"] =
        benchmark::Counter(double(objects) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RestyleCollection)->Unit(benchmark::kMillisecond);
}    // namespace
