#include "platform/algorithms/ClosestPointAlignment.h"

#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/core/AlignedBox.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
// Enough vertices of a surface to fix a motion; more only cost time.
constexpr std::size_t samplesPerSurface = 2000;
constexpr int similarityRounds = 60;
constexpr int affineRounds = 30;

struct Pairs
{
    Eigen::Matrix3Xd source;    // on the moving surface before the motion
    Eigen::Matrix3Xd target;    // where the motion should take them
    Eigen::VectorXd weight;
};

std::vector<std::size_t> sampleIndices(std::size_t count)
{
    const std::size_t stride = std::max<std::size_t>(1, (count + samplesPerSurface - 1) / samplesPerSurface);
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < count; i += stride)
        indices.push_back(i);
    return indices;
}

Eigen::Vector3d areaCentroid(const TriangleSurface& surface)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    double area = 0.0;
    for (const Mesh::Face& f : surface.faces)
    {
        const Eigen::Vector3d& a = surface.vertices[f[0]];
        const Eigen::Vector3d& b = surface.vertices[f[1]];
        const Eigen::Vector3d& c = surface.vertices[f[2]];
        const double faceArea = 0.5 * (b - a).cross(c - a).norm();
        sum += faceArea * (a + b + c) / 3.0;
        area += faceArea;
    }
    return area > 0.0 ? Eigen::Vector3d(sum / area) : Eigen::Vector3d::Zero();
}

Eigen::Vector3d apply(const Eigen::Matrix4d& motion, const Eigen::Vector3d& p)
{
    return motion.block<3, 3>(0, 0) * p + motion.block<3, 1>(0, 3);
}

Pairs pairUp(const MeshSurfaceSearch& fixed, const TriangleSurface& moving, const Eigen::Matrix4d& motion,
             bool symmetric)
{
    const std::vector<std::size_t> movingSamples = sampleIndices(moving.vertices.size());
    std::vector<std::size_t> fixedSamples;
    if (symmetric)
        fixedSamples = sampleIndices(fixed.surface().vertices.size());
    const Eigen::Index count = Eigen::Index(movingSamples.size() + fixedSamples.size());
    Pairs pairs{Eigen::Matrix3Xd(3, count), Eigen::Matrix3Xd(3, count), Eigen::VectorXd(count)};
    Eigen::Index column = 0;
    for (std::size_t i : movingSamples)
    {
        pairs.source.col(column) = moving.vertices[i];
        pairs.target.col(column) = fixed.closest(apply(motion, moving.vertices[i])).point;
        pairs.weight[column++] = 1.0 / double(movingSamples.size());
    }
    if (!symmetric)
        return pairs;
    TriangleSurface moved{TriangleSurface::transformed(moving.vertices, motion), moving.faces};
    const MeshSurfaceSearch movedSearch(std::move(moved));
    for (std::size_t i : fixedSamples)
    {
        const Eigen::Vector3d& q = fixed.surface().vertices[i];
        const MeshSurfaceSearch::Hit hit = movedSearch.closest(q);
        const Mesh::Face& face = moving.faces[std::size_t(hit.face)];
        pairs.source.col(column) = hit.barycentric[0] * moving.vertices[face[0]] +
                                   hit.barycentric[1] * moving.vertices[face[1]] +
                                   hit.barycentric[2] * moving.vertices[face[2]];
        pairs.target.col(column) = q;
        pairs.weight[column++] = 1.0 / double(fixedSamples.size());
    }
    return pairs;
}

// Weighted least squares fits of source onto target (Umeyama for the similarity).
Eigen::Matrix4d fit(const Pairs& pairs, bool affine)
{
    const double total = pairs.weight.sum();
    const Eigen::Vector3d sourceMean = pairs.source * pairs.weight / total;
    const Eigen::Vector3d targetMean = pairs.target * pairs.weight / total;
    const Eigen::Matrix3Xd s = pairs.source.colwise() - sourceMean;
    const Eigen::Matrix3Xd t = pairs.target.colwise() - targetMean;
    const Eigen::Matrix3d cross = t * pairs.weight.asDiagonal() * s.transpose() / total;
    Eigen::Matrix3d linear;
    if (affine)
    {
        const Eigen::Matrix3d spread = s * pairs.weight.asDiagonal() * s.transpose() / total;
        linear = cross * spread.inverse();
    }
    else
    {
        const Eigen::JacobiSVD<Eigen::Matrix3d> svd(cross, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Vector3d signs = Eigen::Vector3d::Ones();
        if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0)
            signs[2] = -1.0;
        const double variance = (s.array().square().rowwise() * pairs.weight.transpose().array()).sum() / total;
        const Eigen::Vector3d singular = svd.singularValues();
        const double scale = (singular[0] * signs[0] + singular[1] * signs[1] + singular[2] * signs[2]) / variance;
        linear = scale * svd.matrixU() * signs.asDiagonal() * svd.matrixV().transpose();
    }
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    motion.block<3, 3>(0, 0) = linear;
    motion.block<3, 1>(0, 3) = targetMean - linear * sourceMean;
    return motion;
}

// How far a change of motion moves the sampled vertices, at most.
double largestShift(const TriangleSurface& moving, const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
    double largest = 0.0;
    for (std::size_t i : sampleIndices(moving.vertices.size()))
        largest = std::max(largest, (apply(a, moving.vertices[i]) - apply(b, moving.vertices[i])).norm());
    return largest;
}
}    // namespace

Eigen::Matrix4d closestPointAlignment(const MeshSurfaceSearch& fixed, const TriangleSurface& moving, bool affine,
                                      bool symmetric)
{
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    if (fixed.surface().faces.empty() || moving.faces.empty())
        return motion;
    motion.block<3, 1>(0, 3) = areaCentroid(fixed.surface()) - areaCentroid(moving);

    Geometry::AlignedBox box;
    for (const Eigen::Vector3d& p : fixed.surface().vertices)
        box.addPoint(p);
    const double tolerance = 1e-5 * box.extent().norm();

    for (bool affineStage : {false, true})
    {
        if (affineStage && !affine)
            break;
        for (int round = 0; round < (affineStage ? affineRounds : similarityRounds); ++round)
        {
            const Eigen::Matrix4d next = fit(pairUp(fixed, moving, motion, symmetric), affineStage);
            // A fit that collapses or mirrors the surface is no step forward.
            if (!next.allFinite() || !(next.block<3, 3>(0, 0).determinant() > 0.0))
                break;
            const double shift = largestShift(moving, motion, next);
            motion = next;
            if (shift < tolerance)
                break;
        }
    }
    return motion;
}
}    // namespace Revududu
