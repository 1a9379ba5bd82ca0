// One collection registration run with a single in-place method that does nothing, on 25
// structures of a 5·10³-vertex mesh and 10 keypoints each (5 structures of 100 vertices in the
// brief run), against one deep clone of the same collection. "vs_clone" is the run's time over
// the clone's: the run clones the moving collection once as its working collection, then forms
// the result from the structure correspondences, factors and cleans it, and applies it to the
// working collection.
#include "bench/imagemath/BenchTiming.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "registration/ASCRegistration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Revududu;

namespace
{
class DoesNothing : public ASCRegistrationMethod
{
public:
    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override { return true; }
    std::string identifier() const override { return "DoesNothing"; }
    std::string name() const override { return "Does nothing"; }
};

// A wavy sheet of width × height vertices, two triangles per cell, raised by z mm.
std::unique_ptr<Mesh> sheet(int width, int height, double z)
{
    auto mesh = std::make_unique<Mesh>();
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            mesh->addVertex({0.5 * i, 0.5 * j, z + 2.0 * std::sin(0.2 * i) * std::cos(0.15 * j)});
    for (int j = 0; j + 1 < height; ++j)
        for (int i = 0; i + 1 < width; ++i)
        {
            const std::uint32_t a = std::uint32_t(j * width + i);
            const std::uint32_t w = std::uint32_t(width);
            mesh->addFace({a, a + 1, a + w});
            mesh->addFace({a + 1, a + w + 1, a + w});
        }
    return mesh;
}

std::unique_ptr<GenericASC> spine()
{
    const bool brief = Bench::smokeRun();
    const int structures = brief ? 5 : 25;
    auto collection = std::make_unique<GenericASC>();
    for (int k = 0; k < structures; ++k)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("s" + std::to_string(k));
        structure->meshes().set("surface", sheet(brief ? 10 : 100, brief ? 10 : 50, 3.0 * k));
        for (int p = 0; p < 10; ++p)
            structure->keypoints()["k" + std::to_string(p)] = Eigen::Vector3d(p, 2.0 * p, 3.0 * k + 0.1 * p * p);
        collection->addAnatomicalStructure(std::move(structure));
    }
    return collection;
}

void BM_RegistrationRunInPlace(benchmark::State& state)
{
    const std::unique_ptr<GenericASC> fixed = spine();
    const std::unique_ptr<GenericASC> moving = spine();
    ASCRegistration registration(*fixed, *moving, nullptr, nullptr);
    ASCRegistration::MethodList methods;
    methods.push_back(std::make_unique<DoesNothing>());
    registration.replaceRegistrationSequence(std::move(methods), false);
    Bench::measure(
        state, "vs_clone",
        [&] {
            registration.compute();
            if (registration.status() != Algorithm::Success)
                state.SkipWithError("the registration failed");
        },
        [&] { benchmark::DoNotOptimize(moving->cloneImpl()); }, 0);
}
}    // namespace

BENCHMARK(BM_RegistrationRunInPlace)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
