// One collection registration run with a single in-place method that does nothing, on 25
// structures of a 5·10³-vertex mesh and 10 keypoints each (5 structures of 100 vertices in the
// brief run), against one deep clone of the same collection. "vs_clone" is the run's time over
// the clone's: the run clones the moving collection once as its working collection, then forms
// the result from the structure correspondences, factors and cleans it, and applies it to the
// working collection.
#include "bench/imagemath/BenchTiming.h"
#include "bench/model/WavySheet.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "registration/ASCRegistration.h"

#include <benchmark/benchmark.h>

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

std::unique_ptr<GenericASC> spine()
{
    const bool brief = Bench::smokeRun();
    const int structures = brief ? 5 : 25;
    auto collection = std::make_unique<GenericASC>();
    for (int k = 0; k < structures; ++k)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("s" + std::to_string(k));
        const Bench::SheetShape shape{.spacing = 0.5, .amplitude = 2.0, .phase = 0.0, .height = 3.0 * k};
        structure->meshes().set("surface", Bench::wavySheet(brief ? 10 : 100, brief ? 10 : 50, shape));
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
