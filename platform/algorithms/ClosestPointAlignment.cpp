#include "platform/algorithms/ClosestPointAlignment.h"

#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/core/AlignedBox.h"

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
// Enough vertices of a surface to fix a motion; more only cost time.
constexpr std::size_t samplesPerSurface = 2000;
constexpr int rounds = 30;
// Before an affine motion, the similarity only needs to be roughly right.
constexpr int similarityRoundsBeforeAffine = 10;
// The weight of the full distance beside the distance along the normal: enough to hold the
// motion where the surface lets it slide (a sphere turning about its centre), small enough to
// keep the fast convergence of point-to-plane pairs.
constexpr double pointWeight = 0.1;

// A point of the moving surface, where the motion should take it, and the normal of the
// surface there.
struct Pair
{
    Eigen::Vector3d source;
    Eigen::Vector3d target;
    Eigen::Vector3d normal;
    double weight;
};

std::vector<std::size_t> sampleIndices(std::size_t count)
{
    const std::size_t stride = std::max<std::size_t>(1, (count + samplesPerSurface - 1) / samplesPerSurface);
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < count; i += stride)
        indices.push_back(i);
    return indices;
}

Eigen::Vector3d faceNormal(const TriangleSurface& surface, int face)
{
    const Mesh::Face& f = surface.faces[std::size_t(face)];
    const Eigen::Vector3d n = (surface.vertices[f[1]] - surface.vertices[f[0]])
                                  .cross(surface.vertices[f[2]] - surface.vertices[f[0]]);
    const double length = n.norm();
    return length > 0.0 ? Eigen::Vector3d(n / length) : Eigen::Vector3d::Zero();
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

std::vector<Pair> pairUp(const MeshSurfaceSearch& fixed, const TriangleSurface& moving, const Eigen::Matrix4d& motion,
                         bool symmetric)
{
    const std::vector<std::size_t> movingSamples = sampleIndices(moving.vertices.size());
    std::vector<Pair> pairs;
    for (std::size_t i : movingSamples)
    {
        const MeshSurfaceSearch::Hit hit = fixed.closest(apply(motion, moving.vertices[i]));
        pairs.push_back({moving.vertices[i], hit.point, faceNormal(fixed.surface(), hit.face),
                         1.0 / double(movingSamples.size())});
    }
    if (!symmetric)
        return pairs;
    const MeshSurfaceSearch moved(TriangleSurface{TriangleSurface::transformed(moving.vertices, motion), moving.faces});
    const std::vector<std::size_t> fixedSamples = sampleIndices(fixed.surface().vertices.size());
    for (std::size_t i : fixedSamples)
    {
        const Eigen::Vector3d& q = fixed.surface().vertices[i];
        const MeshSurfaceSearch::Hit hit = moved.closest(q);
        const Mesh::Face& face = moving.faces[std::size_t(hit.face)];
        const Eigen::Vector3d source = hit.barycentric[0] * moving.vertices[face[0]] +
                                       hit.barycentric[1] * moving.vertices[face[1]] +
                                       hit.barycentric[2] * moving.vertices[face[2]];
        pairs.push_back({source, q, faceNormal(moved.surface(), hit.face), 1.0 / double(fixedSamples.size())});
    }
    return pairs;
}

// One Gauss–Newton step: the small motion D, applied after `motion`, that best takes the
// pairs' sources onto their targets, measured along the normals plus pointWeight times the
// full distance. A similarity step has the unknowns (rotation vector, translation, scale
// change); an affine step (linear change by rows, translation).
Eigen::Matrix4d gaussNewtonStep(const std::vector<Pair>& pairs, const Eigen::Matrix4d& motion, bool affine)
{
    const int unknowns = affine ? 12 : 7;
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(unknowns, unknowns);
    Eigen::VectorXd right = Eigen::VectorXd::Zero(unknowns);
    Eigen::MatrixXd jacobian(3, unknowns);
    for (const Pair& pair : pairs)
    {
        const Eigen::Vector3d p = apply(motion, pair.source);
        const Eigen::Vector3d residual = p - pair.target;
        jacobian.setZero();
        if (affine)
        {
            for (int k = 0; k < 3; ++k)
            {
                jacobian.block<1, 3>(k, 3 * k) = p.transpose();
                jacobian(k, 9 + k) = 1.0;
            }
        }
        else
        {
            // d(ω × p)/dω = −[p]×
            jacobian.block<3, 3>(0, 0) << 0, p.z(), -p.y(), -p.z(), 0, p.x(), p.y(), -p.x(), 0;
            jacobian.block<3, 3>(0, 3).setIdentity();
            jacobian.col(6) = p;
        }
        const Eigen::Matrix3d metric = pair.normal * pair.normal.transpose() + pointWeight * Eigen::Matrix3d::Identity();
        normal += pair.weight * jacobian.transpose() * metric * jacobian;
        right -= pair.weight * jacobian.transpose() * metric * residual;
    }
    const Eigen::VectorXd delta = normal.ldlt().solve(right);
    Eigen::Matrix4d update = Eigen::Matrix4d::Identity();
    if (affine)
    {
        for (int k = 0; k < 3; ++k)
            update.block<1, 3>(k, 0) += delta.segment<3>(3 * k).transpose();
        update.block<3, 1>(0, 3) = delta.segment<3>(9);
    }
    else
    {
        const Eigen::Vector3d rotation = delta.head<3>();
        const double angle = rotation.norm();
        const Eigen::Matrix3d turn = angle > 0.0 ? Eigen::AngleAxisd(angle, rotation / angle).toRotationMatrix()
                                                 : Eigen::Matrix3d::Identity();
        update.block<3, 3>(0, 0) = std::exp(delta[6]) * turn;
        update.block<3, 1>(0, 3) = delta.segment<3>(3);
    }
    return update * motion;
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
    // Where no motion of the kind fits exactly, the pairs keep creeping by small amounts.
    const double tolerance = 1e-4 * box.extent().norm();

    for (bool affineStage : {false, true})
    {
        if (affineStage && !affine)
            break;
        const int stageRounds = affine && !affineStage ? similarityRoundsBeforeAffine : rounds;
        for (int round = 0; round < stageRounds; ++round)
        {
            const Eigen::Matrix4d next = gaussNewtonStep(pairUp(fixed, moving, motion, symmetric), motion, affineStage);
            // A step that collapses or mirrors the surface is no step forward.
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
