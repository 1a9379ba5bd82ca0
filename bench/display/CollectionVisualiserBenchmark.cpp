// Restyling a shown collection: the collection of the restyle benchmark (100 structures of 30
// stored objects, 4,800 GL objects) in one volume view under the five built-in sheets, one
// ASCVisualiser::updateAll per iteration, on one thread. Target: at most 16 ms (one frame at
// 60 Hz).
//
// Anchor: the same style resolutions alone, one per stored object (3,000: an entry's two GL
// objects share one) from the rules taken once per structure and kept for each kind where the
// structure's identifier, attributes and pseudo-classes let them match, as updateAll takes
// them, with the same pseudo-classes and no GL object written. Target: updateAll at most 1.3
// times the anchor, so that writing the GL objects and checking the images stay small next to
// matching and combining the rules.
#include "bench/display/StyledStructures.h"
#include "display/ASCDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "display/ObjectStyle.h"
#include "model/GenericASC.h"
#include "platform/data/Selection.h"
#include "platform/display/GlVolumeView.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace Revududu;
using RivizedPlugin::ContentType;
using Rules = std::vector<const ASCDisplayOptions::StyleRule*>;

/// The collection shown in one volume view, as the display handler shows it, with structure 0
/// focused and selected.
struct ShownCollection
{
    ShownCollection()
    {
        for (auto& structure : Bench::styledStructures())
            collection.addAnatomicalStructure(std::move(structure));
        collection.setSelection(Selection({0}, 0));
        for (AnatomicalStructure* structure : collection.anatomicalStructures())
            visualiser.onAdd(structure);
        visualiser.views() = {&view};
        visualiser.addToViews({&view});
        visualiser.updateAll();
    }

    GlVolumeView view;
    GenericASC collection;
    ASCVisualiser visualiser{collection};
};

void BM_CollectionVisualiserUpdateAll(benchmark::State& state)
{
    ShownCollection shown;
    for (auto _ : state)
        shown.visualiser.updateAll();
    state.counters["glObjects"] = double(shown.view.objects().size());
    state.counters["rules"] =
        double(shown.collection.components().getOrCreate<ASCDisplayOptions>().allStyles().size());
}
BENCHMARK(BM_CollectionVisualiserUpdateAll)->Unit(benchmark::kMillisecond);

/// One style resolution for each entry of the store.
template <class Store>
void resolve(const Rules& rules, const AnatomicalStructure& structure, const Store& store, ContentType type,
             const std::set<std::string>& classes, std::size_t& resolved)
{
    const ObjectStyle::StructureRules structureRules(rules, structure, type, classes);
    for (const auto& [key, entry] : store)
    {
        const ObjectStyle style(structureRules, key, entry.attributes());
        benchmark::DoNotOptimize(style);
        ++resolved;
    }
}

void BM_CollectionStyleResolutionsAnchor(benchmark::State& state)
{
    ShownCollection shown;
    DataComponentList& components = shown.collection.components();
    std::vector<std::set<std::string>> classes;
    for (const AnatomicalStructure* structure : shown.collection.anatomicalStructures())
        classes.push_back(shown.visualiser.pseudoClasses(*structure));

    std::size_t resolved = 0;
    for (auto _ : state)
    {
        resolved = 0;
        for (int i = 0; i < shown.collection.numAnatomicalStructures(); ++i)
        {
            const AnatomicalStructure& s = *shown.collection.anatomicalStructure(i);
            // As updateAll takes them: once per structure.
            const Rules rules = components.getOrCreate<ASCDisplayOptions>().allStyles();
            resolve(rules, s, s.meshes(), ContentType::Meshes, classes[i], resolved);
            resolve(rules, s, s.pointClouds(), ContentType::PointClouds, classes[i], resolved);
            resolve(rules, s, s.keypoints(), ContentType::Keypoints, classes[i], resolved);
            resolve(rules, s, s.planes(), ContentType::Planes, classes[i], resolved);
            resolve(rules, s, s.splines(), ContentType::Splines, classes[i], resolved);
            resolve(rules, s, s.graphs(), ContentType::Graphs, classes[i], resolved);
        }
    }
    state.counters["resolutions"] = double(resolved);
}
BENCHMARK(BM_CollectionStyleResolutionsAnchor)->Unit(benchmark::kMillisecond);
}    // namespace
