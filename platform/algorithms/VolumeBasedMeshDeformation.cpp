#include "platform/algorithms/VolumeBasedMeshDeformation.h"

#include "platform/algorithms/GaussianSmoothing.h"
#include "platform/algorithms/MeshSignedDistance.h"
#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/algorithms/ScalarGrid.h"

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
// The share of an update taken per iteration; less than 1 keeps the iteration from
// overshooting where pushes of neighbouring vertices disagree.
constexpr double stepShare = 0.5;
// The Gaussian (in voxels) that regularises the field after every update.
constexpr double regularisationSigma = 1.0;
// A stage ends when no vertex moves by more than this share of a voxel.
constexpr double settled = 0.01;

// The push that takes a point onto the zero level of the distance along its gradient; false
// where the distance gives no direction (beyond the cutoff, off the grid, on a ridge).
bool pushOnto(const ScalarGrid& distance, const Eigen::Matrix4d& worldToPixel, const Eigen::Vector3d& world,
              double spacing, double cutoff, Eigen::Vector3d& push)
{
    const Eigen::Vector3d voxel = (worldToPixel * world.homogeneous()).head<3>();
    float here = 0.0f;
    if (!distance.sample(voxel, here) || !(std::abs(here) < cutoff))
        return false;
    Eigen::Vector3d gradient;
    for (int a = 0; a < 3; ++a)
    {
        Eigen::Vector3d offset = Eigen::Vector3d::Zero();
        offset[a] = 0.5;
        float ahead = 0.0f;
        float behind = 0.0f;
        if (!distance.sample(voxel + offset, ahead) || !distance.sample(voxel - offset, behind))
            return false;
        gradient[a] = double(ahead - behind) / spacing;
    }
    const double length = gradient.norm();
    if (!(length > 0.5))
        return false;
    push = -double(here) * gradient / length;
    return true;
}
}    // namespace

VectorGrid deformOnGrid(const TriangleSurface& fixed, const TriangleSurface& moving, const MeshDeformationGrid& grid)
{
    const double spacing = grid.pixelToWorld.block<3, 1>(0, 0).norm();
    const Eigen::Matrix4d worldToPixel = grid.pixelToWorld.inverse();
    // Beyond the cutoff only the sign matters; the band of two voxels leaves room for the
    // gradient's differences.
    const ScalarGrid distance{grid.dims, grid.pixelToWorld,
                              meshSignedDistance(fixed, grid.dims, grid.pixelToWorld, grid.cutoff + 2.0 * spacing)};

    VectorGrid field(grid.dims, grid.pixelToWorld);
    std::vector<Eigen::Vector3d> current = moving.vertices;
    for (double sigma : updateSigmas)
    {
        for (int iteration = 0; iteration < iterationsPerStage; ++iteration)
        {
            VectorGrid pushes(grid.dims, grid.pixelToWorld);
            std::vector<float> weights(pushes.voxelCount(), 0.0f);
            // Pushes act where the vertices rest: the field is indexed by the pre-aligned
            // positions, not by where the vertices have got to.
            for (std::size_t v = 0; v < current.size(); ++v)
            {
                Eigen::Vector3d push;
                if (pushOnto(distance, worldToPixel, current[v], spacing, grid.cutoff, push))
                    pushes.splat(moving.vertices[v], push, 1.0, weights);
            }
            if (grid.symmetric)
            {
                const MeshSurfaceSearch movingSearch(TriangleSurface{current, moving.faces});
                for (const Eigen::Vector3d& q : fixed.vertices)
                {
                    const MeshSurfaceSearch::Hit hit = movingSearch.closest(q, grid.cutoff);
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
            smoothGaussian(pushes.values(), grid.dims, 3, sigma);
            smoothGaussian(weights, grid.dims, 1, sigma);
            const float strongest = *std::max_element(weights.begin(), weights.end());
            if (!(strongest > 0.0f))
                break;
            const float floor = 1e-3f * strongest;
            std::vector<float>& values = field.values();
            for (std::size_t i = 0; i < weights.size(); ++i)
            {
                const float share = float(stepShare) / (weights[i] + floor);
                for (std::size_t c = 0; c < 3; ++c)
                    values[3 * i + c] += share * pushes.values()[3 * i + c];
            }
            smoothGaussian(values, grid.dims, 3, regularisationSigma);

            double largestMove = 0.0;
            for (std::size_t v = 0; v < current.size(); ++v)
            {
                const Eigen::Vector3d next = moving.vertices[v] + field.at(moving.vertices[v]);
                largestMove = std::max(largestMove, (next - current[v]).norm());
                current[v] = next;
            }
            if (largestMove < settled * spacing)
                break;
        }
    }
    return field;
}
}    // namespace Revududu
