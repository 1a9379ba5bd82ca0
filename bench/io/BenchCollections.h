#pragma once

#include "bench/platform/BenchElements.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "plugin/RivizedPlugin.h"

#include <memory>
#include <string>
#include <utility>

namespace Revududu::Bench
{
inline void initialisePlugin()
{
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

/// n structures "S0", "S1", …, each given its objects by `fill` with its index.
template <class Fill>
std::unique_ptr<GenericASC> collectionOfStructures(int n, Fill&& fill)
{
    initialisePlugin();
    auto collection = std::make_unique<GenericASC>();
    for (int i = 0; i < n; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        fill(*structure, i);
        const std::string identifier = structure->identifier();
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}

/// n structures, each with a 100×100-vertex mesh, a 64³ float image and a keypoint.
inline std::unique_ptr<GenericASC> collectionOf(int n)
{
    return collectionOfStructures(n, [](AnatomicalStructure& structure, int i) {
        structure.meshes().set("mesh", gridMesh("mesh", i));
        structure.images().set("image", rampImageSet());
        structure.keypoints()["centre"] = Eigen::Vector3d(1, 2, i);
    });
}

/// A 16³ float crop of a ball of 100 in a background of 0, which deflates as a structure's crop
/// does (to about a tenth).
inline std::unique_ptr<SharedImageSet> ballCrop()
{
    constexpr int size = 16;
    auto image = std::make_shared<TypedImage<float>>(ImageDescriptor(PixelType::Float, Eigen::Vector3i::Constant(size)));
    float* voxel = image->pointer();
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                *voxel++ = (Eigen::Vector3d(x, y, z) - Eigen::Vector3d::Constant(7.5)).norm() < 6.0 ? 100.0f : 0.0f;
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(image));
    return set;
}

/// n structures, each with a 10×10-vertex mesh and a 16³ crop, as a spine's vertebrae with
/// their crops are: an archive of many small entries (3 per structure and the root metadata),
/// whose time goes into the work per entry as much as into deflating its bytes.
inline std::unique_ptr<GenericASC> smallEntriesCollectionOf(int n)
{
    return collectionOfStructures(n, [](AnatomicalStructure& structure, int i) {
        structure.meshes().set("mesh", gridMesh("mesh", i, 10));
        structure.images().set("image", ballCrop());
    });
}

/// n structures, each with one 10×10-vertex mesh: a collection whose cost lies in the number of
/// its structures rather than in their bytes.
inline std::unique_ptr<GenericASC> smallMeshesCollectionOf(int n)
{
    return collectionOfStructures(n, [](AnatomicalStructure& structure, int i) {
        structure.meshes().set("mesh", gridMesh("mesh", i, 10));
    });
}

/// The numbers of structures of the curves over the size of a collection: 1 000 to 50 000, whose
/// time per structure is set against that of 2 000; 20 in the brief run of the test suite.
inline void structureCounts(benchmark::internal::Benchmark* b)
{
    if (smokeRun())
        b->Arg(20);
    else
        b->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000)->Arg(50000);
    b->Unit(benchmark::kMillisecond);
}

/// Times `run` (a save, open, export or import of the benchmark's number of items, true when it
/// succeeded) and gives the processor time it takes per item as the counter named `perItem`. It
/// runs once untimed first: the first touch of fresh memory costs far more than the work on some
/// machines, and the benchmark would time a large size on that first run alone where it repeats
/// a small one, warm.
template <class Run>
void timePerItem(benchmark::State& state, const char* perItem, const char* failure, Run&& run)
{
    if (!run())
        return state.SkipWithError(failure);
    for (auto _ : state)
        if (!run())
            state.SkipWithError(failure);
    state.counters[perItem] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// timePerItem() over the structures of a collection: the counter "per_structure".
template <class Run>
void timePerStructure(benchmark::State& state, const char* failure, Run&& run)
{
    timePerItem(state, "per_structure", failure, std::forward<Run>(run));
}
}    // namespace Revududu::Bench
