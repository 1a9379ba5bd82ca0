/*
 * Registers the meshes that two structures share, key by key, and gathers the outcomes into one
 * deformation. For each key a copy of the moving mesh and a cloud of the keypoints go through the
 * host algorithm, and the world vertices before and after the run are split into a similarity and
 * a remainder per vertex. Keypoint positions are summed over the successful keys and averaged
 * after the loop. A key that fails leaves no trace in the result, so the sums and the count stay
 * in step.
 */
#include "registration/DeformableMesh.h"

#include "registration/ICPUtils.h"

#include "model/AnatomicalStructure.h"
#include "transforms/TransformFits.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Revududu::AnatomicalStructureRegistrations
{
namespace
{
// The vertex limit turns away even a closed tetrahedron, which has only 4 vertices.
bool usable(const Mesh& mesh)
{
    return mesh.isWatertight(false) && mesh.numberOfVertices() >= 5;
}

// Taken from the mesh's local bounds, so a scale in its matrix to world does not enter the grid
// spacing.
double largestExtent(const Mesh& mesh)
{
    return mesh.boundsLocal().extent().maxCoeff();
}

// Element i belongs to vertex i. The comparison of positions before and after a run relies on this
// order.
std::vector<Eigen::Vector3d> worldVertices(const Mesh& mesh)
{
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    std::vector<Eigen::Vector3d> vertices(std::size_t(mesh.numberOfVertices()));
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        vertices[std::size_t(i)] = (toWorld * mesh.vertex(i).homogeneous()).head<3>();
    return vertices;
}

Eigen::Vector3d mapped(const Eigen::Matrix4d& matrix, const Eigen::Vector3d& p)
{
    // The division by w gives the right point for matrices whose last row is not 0 0 0 1; for an
    // affine matrix w is 1 and nothing changes.
    const Eigen::Vector4d q = matrix * p.homogeneous();
    return q.head<3>() / q.w();
}

/// Moves every vertex of the mesh by the world motion T, writing it back in the mesh's frame.
void moveInWorld(Mesh& mesh, const Eigen::Matrix4d& motion)
{
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    // Read from the right: to world, move there, back to the mesh's frame. If the mesh matrix
    // scales by 2 and the motion shifts by 10, a vertex p becomes (2p + 10) / 2 = p + 5.
    const Eigen::Matrix4d local = toWorld.inverse() * motion * toWorld;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        mesh.setVertex(i, mapped(local, mesh.vertex(i)));
}

// The double as a text stream writes it by default: six significant digits.
std::string streamed(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
}    // namespace

DeformableMesh::DeformableMesh()
{
    // The host algorithm owns the choices of its initialisation modes and their hints: the
    // parameter takes them whole, then starts from the similarity pre-alignment.
    const VolumeBasedMeshRegistrationAlgorithm host;
    initMode = host.initializationMode;
    initMode.setValue(VolumeBasedMeshRegistrationAlgorithm::InitializationMode::Similarity);
}

DeformableMesh::~DeformableMesh() = default;

bool DeformableMesh::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                 const AnatomicalStructureDeformation*) const
{
    for (const auto& [key, fixedEntry] : fixed.meshes())
    {
        if (!moving.meshes().has(key))
            continue;
        // A key may be present with a null mesh, which counts as unusable. One usable pair is
        // enough for a yes.
        const Mesh* movingMesh = moving.meshes()[key].value().get();
        const Mesh* fixedMesh = fixedEntry.value().get();
        if (movingMesh && fixedMesh && usable(*movingMesh) && usable(*fixedMesh))
            return true;
    }
    return false;
}

std::optional<AnatomicalStructureDeformation> DeformableMesh::computeRegistration(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
    const AnatomicalStructureDeformation* initial) const
{
    if (!canRegister(fixed, moving, rigid, initial))
        return std::nullopt;

    AnatomicalStructureDeformation result(ScaledIso3(Eigen::Vector3d(moving.matrixToWorld().topRightCorner<3, 1>())));
    // Keys, positions and sums are parallel vectors: index j means the same keypoint in
    // `keypointKeys`, `keypoints`, `carried`, `accumulated` and the points of the cloud.
    std::vector<std::string> keypointKeys;
    std::vector<Eigen::Vector3d> keypoints;
    for (const auto& [key, entry] : moving.keypoints())
    {
        keypointKeys.push_back(key);
        keypoints.push_back(entry.value());
    }
    std::vector<Eigen::Vector3d> accumulated(keypoints.size(), Eigen::Vector3d::Zero());
    int registered = 0;

    for (const auto& [key, movingEntry] : moving.meshes())
    {
        // The check at the start vouches for one shared key only, so the remaining keys still have
        // to be sorted out here.
        if (!fixed.meshes().has(key))
        {
            Log::log(Log::Debug, "", "Skipping mesh with key " + key + " because it is not in fixed image");
            continue;
        }
        const Mesh* fixedMesh = fixed.meshes()[key].value().get();
        const Mesh* movingMesh = movingEntry.value().get();
        if (!fixedMesh || !fixedMesh->isWatertight(false))
        {
            Log::log(Log::Debug, "", "Skipping mesh with key " + key + " because fixed mesh is not manifold");
            continue;
        }
        if (!movingMesh)
            continue;
        // One hundredth of the larger extent: with extents 150 and 200 and a multiplier of 1 the
        // spacing is 2, and the default cutoff below becomes 20.
        const double spacing =
            spacingMultiplier.value() * std::max(largestExtent(*movingMesh), largestExtent(*fixedMesh)) / 100.0;
        Log::log(Log::Debug, "", "Deformable registration of " + fixed.identifier() + " with mesh " + key + " with spacing " +
                 streamed(spacing));

        Mesh copy(*movingMesh);
        // Recorded before `initial` is applied, so the similarity and displacements derived from
        // it contain the initial motion as well as the registration.
        const std::vector<Eigen::Vector3d> before = worldVertices(copy);
        Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& p : before)
            centroid += p;
        centroid /= double(before.size());

        // Each mesh starts again from the original keypoints, so one mesh's motion does not leak
        // into the next.
        std::vector<Eigen::Vector3d> carried = keypoints;
        if (initial)
        {
            const Eigen::Matrix4d start = initial->globalPart.toMatrix();
            moveInWorld(copy, start);
            for (Eigen::Vector3d& p : carried)
                p = mapped(start, p);
        }
        PointCloud cloud(carried, 0, 0, "");

        VolumeBasedMeshRegistrationAlgorithm host;
        // The host keeps a pointer to the cloud, so the cloud has to live until the run is over
        // and its points are read.
        host.additionalPointCloud = &cloud;
        host.memoryLimitMB.setValue(memoryLimitMB.value());
        host.gridSpacing.setValue(spacing);
        host.distanceCutoff.setValue(distCutoff.value().value_or(10.0 * spacing));
        host.symmetric.setValue(true);
        host.initializationMode.setValue(initMode.value());
        host.setFixed(*fixedMesh);
        host.setMoving(copy);
        // Any nonzero return counts as failure. Skipping here and below happens before anything is
        // stored or summed.
        if (host.initialize() != 0)
        {
            Log::error("", "Deformable registration init failed for key " + key);
            continue;
        }
        host.compute();
        if (host.status() != Algorithm::Success)
        {
            Log::error("", "Deformable registration failed for key " + key);
            continue;
        }

        const std::vector<Eigen::Vector3d> after = worldVertices(copy);
        ScaledIso3 similarity =
            RivizedPluginUtils::fitScaledIso3(before, after, true, true) * ScaledIso3(std::optional<Eigen::Vector3d>(centroid));
        // The scale has to be reset before the inverse is formed: the displacements then take up
        // the change of size, and similarity and displacements together still lead to the deformed
        // vertices.
        if (rigid)
            similarity.scale = 1.0;
        // Displacements apply before the similarity, hence the inverse. If the similarity is a
        // shift by 10 and a vertex at 3 ended at 14, its displacement is (14 - 10) - 3 = 1.
        const Eigen::Matrix4d back = similarity.inverse().toMatrix();
        std::vector<Eigen::Vector3d> displacements(before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            displacements[i] = mapped(back, after[i]) - before[i];
        result.meshDeformations.insert_or_assign(key, AnatomicalStructurePointwiseDeformation(similarity, displacements));

        const Eigen::Matrix4d cloudToWorld = cloud.matrixToWorld();
        for (std::size_t j = 0; j < accumulated.size(); ++j)
            accumulated[j] += mapped(cloudToWorld, cloud.points()[j]);
        ++registered;
    }

    if (registered == 0)
    {
        Log::log(Log::Debug, "", "No successful deformable registrations");
        return std::nullopt;
    }
    // The count is at least 1 here. A keypoint at 0 that two meshes carried to 4 and 6 has the sum
    // 10, the mean 5 and so the displacement 5.
    for (std::size_t j = 0; j < keypoints.size(); ++j)
        result.keypointDisplacements.insert_or_assign(
            keypointKeys[j], std::make_pair(keypoints[j], Eigen::Vector3d(accumulated[j] / registered - keypoints[j])));
    result.factorOutCommonLinearPart(false);
    return result;
}
}    // namespace Revududu::AnatomicalStructureRegistrations
