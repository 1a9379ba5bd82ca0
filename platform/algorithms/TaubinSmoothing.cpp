/*
 * Smooths vertex positions through a neighbour table built once from the faces, since smoothing
 * moves vertices but leaves the connectivity alone. The work happens on a copy of the positions,
 * with a shrinking and an inflating step per iteration, and the mesh is written once at the end
 * within a single update.
 */
#include "platform/algorithms/TaubinSmoothing.h"

#include "platform/data/Mesh.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Revududu
{
namespace
{
constexpr double lambda = 0.5;
// Slightly larger in size than lambda, so smooth shape survives: an offset whose distance to the
// neighbour mean is k times itself scales by (1 − 0.5k)(1 + 0.53k), which is about 1 for k = 0.1,
// 0.765 for k = 1 and 0 for k = 2.
constexpr double mu = -0.53;

/// The neighbours of every vertex along mesh edges, each once (compressed rows).
struct Neighbourhood
{
    // The neighbours of vertex v lie at start[v] up to, but not including, start[v + 1]; hence one
    // entry more than there are vertices.
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> neighbours;
};

Neighbourhood neighbourhoodOf(const Mesh& mesh)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    edges.reserve(6 * std::size_t(mesh.numberOfFaces()));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t a = face[std::size_t(k)], b = face[std::size_t((k + 1) % 3)];
            if (a == b)
                continue;
            edges.emplace_back(a, b);
            edges.emplace_back(b, a);
        }
    }
    // Sorting groups the pairs by first vertex, as the rows need, and brings together the
    // duplicates from edges shared by faces, which would otherwise count twice in the mean.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Neighbourhood n;
    n.start.assign(std::size_t(mesh.numberOfVertices()) + 1, 0);
    for (const auto& [a, b] : edges)
        ++n.start[a + 1];
    // Running sums turn counts into row starts: 2, 0 and 3 neighbours give 0, 2, 2, 5.
    for (std::size_t v = 0; v + 1 < n.start.size(); ++v)
        n.start[v + 1] += n.start[v];
    n.neighbours.reserve(edges.size());
    for (const auto& edge : edges)
        n.neighbours.push_back(edge.second);
    return n;
}

void smoothingStep(const Neighbourhood& n, double factor, std::vector<Eigen::Vector3d>& positions,
                   std::vector<Eigen::Vector3d>& scratch)
{
    const std::ptrdiff_t count = std::ptrdiff_t(positions.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t v = 0; v < count; ++v)
    {
        const std::uint32_t first = n.start[std::size_t(v)], last = n.start[std::size_t(v) + 1];
        if (first == last)
        {
            // The copy is needed because the swap below makes scratch the current positions.
            scratch[std::size_t(v)] = positions[std::size_t(v)];
            continue;
        }
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (std::uint32_t k = first; k < last; ++k)
            mean += positions[n.neighbours[k]];
        mean /= double(last - first);
        scratch[std::size_t(v)] = positions[std::size_t(v)] + factor * (mean - positions[std::size_t(v)]);
    }
    // Writing to scratch and swapping lets each vertex see only positions from before the step,
    // whatever the thread order.
    positions.swap(scratch);
}
}    // namespace

void smoothTaubin(Mesh& mesh, int iterations)
{
    if (iterations <= 0 || mesh.numberOfVertices() == 0)
        return;
    const Neighbourhood n = neighbourhoodOf(mesh);
    std::vector<Eigen::Vector3d> positions(std::size_t(mesh.numberOfVertices()));
    for (int v = 0; v < mesh.numberOfVertices(); ++v)
        positions[std::size_t(v)] = mesh.vertex(v);
    std::vector<Eigen::Vector3d> scratch(positions.size());
    for (int i = 0; i < iterations; ++i)
    {
        smoothingStep(n, lambda, positions, scratch);
        smoothingStep(n, mu, positions, scratch);
    }
    mesh.beginUpdate();
    for (int v = 0; v < mesh.numberOfVertices(); ++v)
        mesh.setVertex(v, positions[std::size_t(v)]);
    mesh.endUpdate();
}
}    // namespace Revududu
