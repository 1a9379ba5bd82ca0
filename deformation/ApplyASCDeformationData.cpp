/*
 * Turns structure deformations into flat lists of sample records and matrices, and offers the
 * operations on them: inversion, a transform applied to the targets, and point evaluation in both
 * directions. Sampling runs structure by structure: mesh and point cloud records come first, then
 * keypoints, and affine fits move as much of the motion as possible from the displacements into
 * the matrices. A record refers to its matrix by position, so records, matrices and inverse
 * matrices must be appended in step, and the running index must equal the number of matrices
 * stored so far. A record's target, its matrix applied to point plus displacement, is the quantity
 * the refits preserve.
 */
#include "deformation/ASCDeformation.h"
#include "deformation/ASCDeformationLog.h"
#include "deformation/ApplyASCDeformation.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/RandomIndices.h"
#include "model/StoredValue.h"
#include "platform/core/FitAffineTransform.h"
#include "platform/core/RandomGenerator.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace Revududu
{
using DeformationData = ApplyASCDeformation::DeformationData;

namespace
{
// The sorted set visits a key held by both stores once and fixes the order of the objects. Matrix
// indices and the random draws follow that order, so it must stay deterministic.
template <class T>
std::set<std::string> unionOfKeys(const KeyValueStore<T>* first, const KeyValueStore<T>* second)
{
    std::set<std::string> keys;
    for (const KeyValueStore<T>* store : {first, second})
        if (store)
            for (const auto& entry : *store)
                keys.insert(entry.first);
    return keys;
}

// A float holds whole numbers exactly up to 2^24 = 16777216, so the index survives its storage in
// the fourth component up to that value.
int matrixIndex(const Eigen::Vector4f& keypoint)
{
    return static_cast<int>(keypoint.w());
}

// The displacement is added before the matrix, so it is measured in the space of the undeformed
// points. The matrix the record names must already be stored.
Eigen::Vector3f target(const DeformationData& data, std::size_t record)
{
    const Eigen::Vector4f& p = data.keypoints[record];
    const Eigen::Matrix4f& m = data.matrices[std::size_t(matrixIndex(p))];
    return (m * (p.head<3>() + data.displacements[record].head<3>()).homogeneous()).head<3>();
}

void appendRecord(DeformationData& data, const Eigen::Vector3d& point, int index, const Eigen::Vector3d& displacement)
{
    data.keypoints.emplace_back(float(point.x()), float(point.y()), float(point.z()), float(index));
    data.displacements.emplace_back(float(displacement.x()), float(displacement.y()), float(displacement.z()), 1.0f);
}

// Whether the points fix an affine map of space: at least four, not all in one plane. Points
// in a plane (a flat mesh, a planar cloud) leave the map across the plane free, and the fit then
// has no inverse.
bool spansSpace(const std::vector<Eigen::Vector3d>& points)
{
    if (points.size() < 4)
        return false;
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : points)
        mean += p;
    mean /= double(points.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const Eigen::Vector3d& p : points)
        scatter += (p - mean) * (p - mean).transpose();
    // Eigen returns the eigenvalues in increasing order, so [0] belongs to the thinnest direction
    // and [2] to the widest. A slab 100 mm wide and 0.0005 mm thick has a ratio of about (5e-6)^2
    // = 2.5e-11 and is rejected. Coinciding points give 0 > 0 and are rejected too, as are
    // non-finite ones.
    const Eigen::Vector3d spread = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter, Eigen::EigenvaluesOnly).eigenvalues();
    // Squared extents: 1e-10 is a thickness of 1e-5 of the object's size, float noise.
    return std::isfinite(spread[2]) && spread[0] > 1e-10 * spread[2];
}

// The affine map of the last n records' points onto their targets (each record's target taken
// with its own matrix), or the last matrix when they do not span space (fewer than four, or
// all in one plane). With `out`, only stores it
// there; otherwise the last matrix becomes the fit and the n displacements become the residuals
// from it, every target kept.
void fitAffineMatrix(DeformationData& data, std::size_t n, Eigen::Matrix4d* out)
{
    // Both lists run backwards from the newest record; the write-back below uses the same order,
    // so entry i belongs to record size - 1 - i throughout.
    std::vector<Eigen::Vector3d> sources(n);
    std::vector<Eigen::Vector3d> targets(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t record = data.size() - 1 - i;
        sources[i] = data.keypoints[record].head<3>().cast<double>();
        targets[i] = target(data, record).cast<double>();
    }
    // At least one matrix must be stored, as the fallback reads the last one. With n = 0 the
    // fallback applies as well, and the matrix is merely written back.
    const Eigen::Matrix4d fit = spansSpace(sources) ? Math::fitAffineTransform(sources, targets)
                                                    : Eigen::Matrix4d(data.matrices.back().cast<double>());
    if (out)
    {
        *out = fit;
        return;
    }
    // This branch replaces the last matrix, so all n records must be the ones that use it; records
    // with other matrices would lose their targets.
    const Eigen::Matrix4d inverse = fit.inverse();
    for (std::size_t i = 0; i < n; ++i)
    {
        const Eigen::Vector4d back = inverse * targets[i].homogeneous();
        // The residual is chosen so that fit(p + residual) is the old target. With a fit x -> 2x,
        // a point at 10 and a target at 23, the target goes back to 11.5 and the residual is 1.5;
        // indeed 2 * (10 + 1.5) = 23.
        const Eigen::Vector3d residual = back.head<3>() / back.w() - sources[i];
        data.displacements[data.size() - 1 - i].head<3>() = residual.cast<float>();
    }
    data.matrices.back() = fit.cast<float>();
    data.inverseMatrices.back() = inverse.cast<float>();
}

// Both lists grow together, because one index addresses a matrix and its inverse.
void appendMatrix(DeformationData& data, const ScaledIso3& transform)
{
    data.matrices.push_back(transform.toMatrix().cast<float>());
    data.inverseMatrices.push_back(transform.inverse().toMatrix().cast<float>());
}

// The part of `deformation` that moves one object and the transform its records' matrix
// stands for.
struct ObjectPart
{
    const AnatomicalStructurePointwiseDeformation* pointwise;
    ScaledIso3 transform;
    ScaledIso3 inverse;
};

// The object's own linear part acts first and the structure's transform after it. An object
// without a part simply follows the structure.
ObjectPart objectPart(const AnatomicalStructurePointwiseDeformation* pointwise, const ScaledIso3& structureTransform)
{
    const ScaledIso3 object = pointwise ? pointwise->linearPart : ScaledIso3();
    const ScaledIso3 transform = structureTransform * object;
    return {pointwise, transform, transform.inverse()};
}

// Appends the records of one object whose world points are pointAt(j) for the given indices;
// `present` tells whether the object is the first structure's own (else its geometry stands
// for the target). Returns the number of records.
template <class PointAt>
std::size_t appendObject(DeformationData& data, int index, const ObjectPart& part, bool present,
                         const std::vector<int>& indices, PointAt pointAt)
{
    const std::vector<Eigen::Vector3d>* displacements =
        part.pointwise && part.pointwise->displacements ? &*part.pointwise->displacements : nullptr;
    for (int j : indices)
    {
        const Eigen::Vector3d p = pointAt(j);
        if (!present)
        {
            // The point already lies at the target, so the sample is its origin under the inverse
            // transform; with zero displacement the matrix carries it back onto p.
            appendRecord(data, part.inverse * p, index, Eigen::Vector3d::Zero());
            continue;
        }
        // Displacements are matched to points by index; a point beyond the end of the list counts
        // as not displaced.
        const bool displaced = displacements && std::size_t(j) < displacements->size();
        appendRecord(data, p, index, displaced ? (*displacements)[std::size_t(j)] : Eigen::Vector3d::Zero());
    }
    // The matrix must be stored before the fit, which reads the records' targets through it. It is
    // stored even when no record was added, so the caller can advance its index by one in either
    // case.
    appendMatrix(data, part.transform);
    // Moves the affine share of the displacements into the matrix. If the transform is the
    // identity and all points of a solid object are displaced by (5, 0, 0), the matrix becomes a
    // shift by 5 and the displacements become zero. Far from the samples the object then still
    // moves by 5.
    fitAffineMatrix(data, indices.size(), nullptr);
    return indices.size();
}

const AnatomicalStructurePointwiseDeformation* find(const AnatomicalStructureDeformation::PointwiseDeformations& parts,
                                                    const std::string& key)
{
    const auto it = parts.find(key);
    return it == parts.end() ? nullptr : &it->second;
}

// Drops the fourth component without dividing by it, so the matrix must be affine.
Eigen::Vector3d mapped(const Eigen::Matrix4d& matrix, const Eigen::Vector3d& p)
{
    return (matrix * p.homogeneous()).head<3>();
}

std::vector<int> allIndices(int n)
{
    std::vector<int> indices(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        indices[std::size_t(i)] = i;
    return indices;
}

// The lower limit prevents a division by zero at a sample point, where the weight becomes 1e16. A
// sample 2 mm away weighs 1/16. From 1000 mm on the weight stays at 1e-12, so very distant samples
// all count alike.
float weightAt(float distance)
{
    const float r = std::clamp(distance, 0.0001f, 1000.0f);
    return 1.0f / (r * r * r * r);
}
}    // namespace

std::optional<DeformationData> ApplyASCDeformation::buildDeformationData(
    const AnatomicalStructureCollection& collection, const ASCDeformation& deformation,
    const AnatomicalStructureCollection* secondCollection) const
{
    // One generator serves all structures, so the vertices drawn for a structure depend on the
    // draws made for those before it.
    Random::Generator generator(10);
    const ScaledIso3 linear = deformation.linearPart;
    DeformationData data;
    int next = 0;
    for (const auto& [identifier, structureDeformation] : deformation.structureDeformations)
    {
        const AnatomicalStructure* structure = collection.anatomicalStructureByIdentifier(identifier);
        const AnatomicalStructure* second =
            secondCollection ? secondCollection->anatomicalStructureByIdentifier(identifier) : nullptr;
        const std::optional<int> after = addToDeformationData(next, generator, approximateVerticesPerMesh.value(), data,
                                                              structure, linear, structureDeformation, second);
        if (!after)
        {
            // A structured binding cannot be captured by a lambda before C++20; the plain
            // reference can.
            const std::string& id = identifier;
            Log::logLazily(Log::Error, detail::applyASCDeformationCategory, [&id] { return "Failed to build deformation data for AnatomicalStructure " + id; });
            return std::nullopt;
        }
        next = *after;
    }
    return data;
}

std::optional<int> ApplyASCDeformation::addToDeformationData(int firstIndex, Random::Generator& generator,
                                                             int verticesPerMesh, DeformationData& data,
                                                             const AnatomicalStructure* structure,
                                                             const ScaledIso3& linear,
                                                             const AnatomicalStructureDeformation& deformation,
                                                             const AnatomicalStructure* secondStructure) const
{
    // The structure's global part acts first, then the linear part of the whole deformation.
    const ScaledIso3 structureTransform = linear * deformation.globalPart;
    int next = firstIndex;
    // Counts this structure's records alone, so that the final keypoint fit does not reach back
    // into those of earlier structures in the same data.
    std::size_t records = 0;

    for (const std::string& key : unionOfKeys(structure ? &structure->meshes() : nullptr,
                                              secondStructure ? &secondStructure->meshes() : nullptr))
    {
        const ObjectPart part = objectPart(find(deformation.meshDeformations, key), structureTransform);
        const Mesh* own = structure ? storedObject(structure->meshes(), key) : nullptr;
        // A mesh without vertices counts as absent, so the second structure's mesh can stand in
        // for it.
        const bool present = own && own->numberOfVertices() > 0;
        const Mesh* mesh = present ? own : secondStructure ? storedObject(secondStructure->meshes(), key) : nullptr;
        if (!present && part.pointwise && part.pointwise->displacements)
        {
            Log::error(detail::applyASCDeformationCategory, "Nonlinear deformation for non-present Mesh");
            return std::nullopt;
        }
        // Neither structure gives the object any geometry: nothing to sample.
        if (!mesh)
            continue;
        // The indices are distinct, and a negative count is treated as 0, which leaves the mesh
        // with a matrix but no records.
        const std::set<int> drawn =
            RivizedPluginUtils::getRandomIndices(mesh->numberOfVertices(), std::max(verticesPerMesh, 0), generator);
        const Eigen::Matrix4d toWorld = mesh->matrixToWorld();
        records += appendObject(data, next, part, present, std::vector<int>(drawn.begin(), drawn.end()),
                                [&](int j) { return mapped(toWorld, mesh->vertex(j)); });
        // Advances once for each matrix stored; objects skipped above stored none and must not use
        // up an index.
        ++next;
    }

    // If the deformation describes no mesh or cloud at all, the clouds are taken to follow the
    // structure's transform and are sampled with it.
    const bool objectPartsGiven = !deformation.meshDeformations.empty() || !deformation.pointCloudDeformations.empty();
    for (const std::string& key : unionOfKeys(structure ? &structure->pointClouds() : nullptr,
                                              secondStructure ? &secondStructure->pointClouds() : nullptr))
    {
        const AnatomicalStructurePointwiseDeformation* pointwise = find(deformation.pointCloudDeformations, key);
        // Where object parts exist, a cloud without one has no known motion of its own.
        if (!pointwise && objectPartsGiven)
            continue;
        const ObjectPart part = objectPart(pointwise, structureTransform);
        const PointCloud* own = structure ? storedObject(structure->pointClouds(), key) : nullptr;
        const bool present = own && own->size() > 0;
        const PointCloud* cloud =
            present ? own : secondStructure ? storedObject(secondStructure->pointClouds(), key) : nullptr;
        if (!present && part.pointwise && part.pointwise->displacements)
        {
            Log::error(detail::applyASCDeformationCategory, "Nonlinear deformation for non-present PointCloud");
            return std::nullopt;
        }
        if (!cloud)
            continue;
        const Eigen::Matrix4d toWorld = cloud->matrixToWorld();
        // All points are used and nothing is drawn, so clouds do not affect the random sequence
        // for later meshes.
        records += appendObject(data, next, part, present, allIndices(cloud->size()),
                                [&](int j) { return mapped(toWorld, cloud->points()[std::size_t(j)]); });
        ++next;
    }

    if (deformation.keypointDisplacements.empty())
        return next;
    const Eigen::Matrix4f keypointMatrix = structureTransform.toMatrix().cast<float>();
    // Inverts the matrix as rounded to float, not the exact transform, so that the displacement
    // computed from it also makes up for the rounding in the stored matrix.
    const Eigen::Matrix4d keypointInverse = keypointMatrix.cast<double>().inverse();
    for (const auto& [key, entry] : deformation.keypointDisplacements)
    {
        const auto& [p, d] = entry;
        ScaledIso3 moved{std::optional<Eigen::Vector3d>(p)};
        moved.translation = d;
        const Eigen::Vector3d targetPoint = (structureTransform * moved) * p;
        // The point that the keypoint matrix carries onto the target. With a matrix x -> 2x, p = 3
        // and a target of 8 this is 4, so the displacement is 1 and 2 * (3 + 1) = 8.
        const Eigen::Vector3d r = mapped(keypointInverse, targetPoint);
        appendRecord(data, p, next, r - p);
        // The matrices start out equal, yet each keypoint gets its own: the loop at the end relies
        // on one record and one matrix per keypoint at the tail of the lists.
        data.matrices.push_back(keypointMatrix);
        data.inverseMatrices.push_back(keypointMatrix.inverse());
        ++records;
        ++next;
    }

    // The keypoints take the affine map that fits every record of the structure best, each
    // keeping its own target.
    Eigen::Matrix4d fit;
    // With an output given, the data stays unchanged. The fit covers the structure's mesh and
    // cloud records too, so a few keypoints share in the motion of the whole structure. If the
    // samples do not span space, the result is the last keypoint's matrix.
    fitAffineMatrix(data, records, &fit);
    const Eigen::Matrix4f fitted = fit.cast<float>();
    const Eigen::Matrix4f fittedInverse = fit.inverse().cast<float>();
    for (std::size_t j = 0; j < deformation.keypointDisplacements.size(); ++j)
    {
        const std::size_t record = data.size() - 1 - j;
        const std::size_t matrix = data.matrices.size() - 1 - j;
        // Must be read before the matrix is replaced, since the target is computed from it.
        const Eigen::Vector3f keptTarget = target(data, record);
        data.matrices[matrix] = fitted;
        data.inverseMatrices[matrix] = fittedInverse;
        const Eigen::Vector3f p = data.keypoints[record].head<3>();
        // Solves fitted(p + d) = target for d. With a fitted shift of 4, a point at 10 and a
        // target at 15, d becomes 1.
        data.displacements[record].head<3>() = (fittedInverse * keptTarget.homogeneous()).head<3>() - p;
    }
    return next;
}

// The target t = M(p + d) becomes the new point, and the new displacement must satisfy M^-1(t +
// d') = p, which gives d' = -A d with A the linear 3 x 3 part of M. For M = 2x, p = 1 and d = 0.5:
// t = 3, d' = -1, and (3 - 1) / 2 = 1 is the old point.
void ApplyASCDeformation::invertDeformationData(DeformationData& data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const Eigen::Matrix4f& m = data.matrices[std::size_t(matrixIndex(data.keypoints[i]))];
        const Eigen::Vector3f d = data.displacements[i].head<3>();
        // The point is written before the displacement because target() still needs the old one.
        // Its fourth component is left alone, so the record keeps its matrix index.
        data.keypoints[i].head<3>() = target(data, i);
        data.displacements[i].head<3>() = -(m.topLeftCorner<3, 3>() * d);
    }
    // Swapped only after the loop, which reads the forward matrices for all records.
    data.matrices.swap(data.inverseMatrices);
}

void ApplyASCDeformation::leftMultiply(const ScaledIso3& transform, DeformationData& data) const
{
    const Eigen::Matrix4f t = transform.toMatrix().cast<float>();
    for (std::size_t s = 0; s < data.matrices.size(); ++s)
    {
        // Points and displacements act before the matrix, so changing the matrices is enough: the
        // new target is t * M(p + d). The cost depends on the number of objects, not of records.
        data.matrices[s] = t * data.matrices[s];
        data.inverseMatrices[s] = data.matrices[s].inverse();
    }
}

// The displacement is added to x itself, not to the sample point, so x keeps its offset from the
// sample when it moves. Of two samples at distances 1 and 2, the weights 1 and 1/16 give the
// nearer one 16/17 of the result.
Eigen::Vector3d ApplyASCDeformation::mapForward(const Eigen::Vector3d& x, const DeformationData& data)
{
    const Eigen::Vector3f xf = x.cast<float>();
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    float weights = 0.0f;
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const float w = weightAt((data.keypoints[i].head<3>() - xf).norm());
        const Eigen::Matrix4d m = data.matrices[std::size_t(matrixIndex(data.keypoints[i]))].cast<double>();
        const Eigen::Vector3d moved = x + data.displacements[i].head<3>().cast<double>();
        sum += w * mapped(m, moved).cast<float>();
        weights += w;
    }
    // Without records this is 0 / 0 in each component, the documented not-a-number.
    return (sum / weights).cast<double>();
}

// Undoes each record's map separately and blends the results, which is not the exact inverse of
// the blended forward map. The weights are taken on the target side, because that is where y lies.
Eigen::Vector3d ApplyASCDeformation::mapBackward(const Eigen::Vector3d& y, const DeformationData& data)
{
    const Eigen::Vector3f yf = y.cast<float>();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    float weights = 0.0f;
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const std::size_t s = std::size_t(matrixIndex(data.keypoints[i]));
        const Eigen::Vector3f d = data.displacements[i].head<3>();
        // The displacement is added after the matrix here: an anchor near the target, cheaper
        // than the target itself and close enough to weigh the records.
        const Eigen::Vector3f anchor = (data.matrices[s] * data.keypoints[i].head<3>().homogeneous()).head<3>() + d;
        const float w = weightAt((anchor - yf).norm());
        // Solves y = M(x + d) for x. With M = 2x, d = 1 and y = 8 this gives 4 - 1 = 3.
        const Eigen::Vector3d prediction = mapped(data.inverseMatrices[s].cast<double>(), y) - d.cast<double>();
        sum += double(w) * prediction;
        weights += w;
    }
    return sum / double(weights);
}
}    // namespace Revududu
