#include "platform/algorithms/VolumeBasedMeshDeformation.h"

#include "platform/algorithms/GaussianFilter.h"
#include "platform/algorithms/MeshSurfaceSearch.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
// The Gaussian (in voxels) that spreads the pushes into an update, stage by stage.
constexpr double updateSigmas[] = {4.0, 2.0, 1.0};
constexpr int iterationsPerStage = 15;
// The share of the update taken per iteration: all of it, since the update is already a local
// mean of the pushes of neighbouring vertices.
constexpr double stepShare = 1.0;
// The Gaussian (in voxels) that regularises the field after every update.
constexpr double regularisationSigma = 1.0;
// A stage ends when no vertex moves by more than this share of a voxel, or than this share of
// what it moved in the stage's first iteration (where the stage's Gaussian has done its part).
constexpr double settled = 0.05;
constexpr double stageDone = 0.1;
}    // namespace

DisplacementField deformOnGrid(const TriangleSurface& fixed, const TriangleSurface& moving, const MeshDeformationGrid& grid)
{
    const double spacing = grid.pixelToWorld.block<3, 1>(0, 0).norm();
    const MeshSurfaceSearch fixedSearch(fixed);

    DisplacementField field(grid);
    std::vector<Eigen::Vector3d> current = moving.vertices;
    // The surfaces move little from one iteration to the next: the face that was closest to a
    // vertex seeds the next search for it.
    std::vector<int> closestMovingFaces(fixed.vertices.size(), -1);
    std::vector<int> closestFixedFaces(moving.vertices.size(), -1);
    for (double sigma : updateSigmas)
    {
        double firstMove = 0.0;
        for (int iteration = 0; iteration < iterationsPerStage; ++iteration)
        {
            DisplacementField pushes(grid);
            std::vector<float> weights(grid.voxels(), 0.0f);
            // A vertex at signed distance d from the fixed surface is pushed by −d along the
            // distance's gradient: onto its closest surface point. Pushes act where the vertices
            // rest: the field is indexed by the pre-aligned positions, not by where the
            // vertices have got to.
            for (std::size_t v = 0; v < current.size(); ++v)
            {
                const MeshSurfaceSearch::Hit hit = fixedSearch.closest(current[v], grid.cutoff, closestFixedFaces[v]);
                closestFixedFaces[v] = hit.face;
                if (hit.face >= 0)
                    pushes.splat(moving.vertices[v], hit.point - current[v], 1.0, weights);
            }
            if (grid.symmetric)
            {
                const MeshSurfaceSearch movingSearch(TriangleSurface{current, moving.faces});
                for (std::size_t i = 0; i < fixed.vertices.size(); ++i)
                {
                    const Eigen::Vector3d& q = fixed.vertices[i];
                    const MeshSurfaceSearch::Hit hit = movingSearch.closest(q, grid.cutoff, closestMovingFaces[i]);
                    closestMovingFaces[i] = hit.face;
                    if (hit.face < 0)
                        continue;
                    const Mesh::Face& face = moving.faces[std::size_t(hit.face)];
                    const Eigen::Vector3d rest = hit.barycentric[0] * moving.vertices[face[0]] +
                                                 hit.barycentric[1] * moving.vertices[face[1]] +
                                                 hit.barycentric[2] * moving.vertices[face[2]];
                    pushes.splat(rest, q - hit.point, 1.0, weights);
                }
            }

            // Normalised convolution: the smoothed pushes over the smoothed weights are the
            // local mean push, which a few sigma away from every vertex fades to nothing.
            pushes.smooth(sigma, GaussianBorder::Zero);
            gaussianFilter(weights, grid.dims, Eigen::Vector3d::Constant(sigma), GaussianBorder::Zero);
            const float strongest = *std::max_element(weights.begin(), weights.end());
            if (!(strongest > 0.0f))
                break;
            const float floor = 1e-3f * strongest;
            for (float& w : weights)
                w = float(stepShare) / (w + floor);
            for (int a = 0; a < 3; ++a)
            {
                std::vector<float>& values = field.component(a);
                const std::vector<float>& push = pushes.component(a);
                for (std::size_t i = 0; i < weights.size(); ++i)
                    values[i] += weights[i] * push[i];
            }
            field.smooth(regularisationSigma, GaussianBorder::Zero);

            double largestMove = 0.0;
            for (std::size_t v = 0; v < current.size(); ++v)
            {
                const Eigen::Vector3d next = moving.vertices[v] + field.atWorld(moving.vertices[v]).cast<double>();
                largestMove = std::max(largestMove, (next - current[v]).norm());
                current[v] = next;
            }
            if (iteration == 0)
                firstMove = largestMove;
            if (largestMove < std::max(settled * spacing, stageDone * firstMove))
                break;
        }
    }
    return field;
}
}    // namespace Revududu
