// One slider move of the shape-model panel: coefficients set, the model's focused structure
// evaluated (10 components of a 2·10⁴-vertex mesh) and the shaped structure written into the
// target collection, on one thread. Beside it the least such a move costs: a hand-written Eigen
// loop that accumulates the same components and writes the vertices into a mesh.
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "shapemodel/EvaluateLinearShapeModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace Revududu;

constexpr int gridWidth = 100;
constexpr int gridHeight = 200;
constexpr int componentCount = 10;

/// A wavy sheet of gridWidth × gridHeight vertices (2·10⁴), two triangles per grid cell.
std::unique_ptr<Mesh> sheet()
{
    auto mesh = std::make_unique<Mesh>();
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x)
            mesh->addVertex(Eigen::Vector3d(x, y, 3.0 * std::sin(0.1 * x) * std::cos(0.07 * y)));
    for (int y = 0; y + 1 < gridHeight; ++y)
        for (int x = 0; x + 1 < gridWidth; ++x)
        {
            const std::uint32_t v = std::uint32_t(y * gridWidth + x);
            mesh->addFace({v, v + 1, v + gridWidth});
            mesh->addFace({v + 1, v + gridWidth + 1, v + gridWidth});
        }
    return mesh;
}

std::vector<std::vector<Eigen::Vector3d>> components()
{
    std::mt19937_64 engine(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::vector<Eigen::Vector3d>> all(componentCount);
    for (auto& component : all)
        for (int j = 0; j < gridWidth * gridHeight; ++j)
            component.emplace_back(normal(engine), normal(engine), normal(engine));
    return all;
}

std::unique_ptr<GenericASC> shapeModel()
{
    auto model = std::make_unique<GenericASC>();
    auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
    structure->meshes().set("mesh", sheet());
    const auto all = components();
    for (int n = 0; n < componentCount; ++n)
    {
        AnatomicalStructureDeformation component{ScaledIso3()};
        component.meshDeformations.emplace("mesh", AnatomicalStructurePointwiseDeformation(ScaledIso3(), all[std::size_t(n)]));
        structure->deformations()["pca_" + std::to_string(n)] = std::move(component);
    }
    model->addAnatomicalStructure("L1", std::move(structure));
    model->setFocus(0);
    return model;
}

/// Every coefficient non-zero; the move changes one of them.
std::vector<double> coefficientsOfMove(std::int64_t move)
{
    std::vector<double> c(componentCount);
    for (int n = 0; n < componentCount; ++n)
        c[std::size_t(n)] = 0.1 * (n + 1);
    c[std::size_t(move % componentCount)] = move % 2 ? 1.5 : -1.5;
    return c;
}

void BM_SliderMove(benchmark::State& state)
{
    Log::g_globalLevel = Log::Warning;
    const std::unique_ptr<GenericASC> model = shapeModel();
    EvaluateLinearShapeModel evaluation(*model, nullptr);
    std::int64_t move = 0;
    for (auto _ : state)
    {
        evaluation.coefficients.setValue(coefficientsOfMove(move++));
        evaluation.compute();
    }
    state.counters["vertices"] = gridWidth * gridHeight;
}

void BM_HandWrittenLoop(benchmark::State& state)
{
    const std::unique_ptr<Mesh> mean = sheet();
    const std::unique_ptr<Mesh> shaped = sheet();
    const auto all = components();
    const Eigen::Index count = mean->numberOfVertices();
    Eigen::Matrix3Xd sum(3, count);
    std::int64_t move = 0;
    for (auto _ : state)
    {
        const std::vector<double> c = coefficientsOfMove(move++);
        sum.setZero();
        for (int n = 0; n < componentCount; ++n)
            sum.noalias() += c[std::size_t(n)] * Eigen::Map<const Eigen::Matrix3Xd>(all[std::size_t(n)].front().data(), 3, count);
        shaped->beginUpdate();
        for (int j = 0; j < count; ++j)
            shaped->setVertex(j, mean->vertex(j) + sum.col(j));
        shaped->endUpdate();
        benchmark::DoNotOptimize(shaped.get());
    }
}
}    // namespace

BENCHMARK(BM_SliderMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenLoop)->Unit(benchmark::kMillisecond);
