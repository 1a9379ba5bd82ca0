/*
 * Turns the world motion of an image crop into a deformation of the structure inside it: one
 * shared similarity plus a displacement for each vertex and valid keypoint. The meshes are passed
 * over twice, because the displacements depend on the average of the per-mesh fits, which is known
 * only after the first pass; the moved vertices are kept in between.
 */
#include "registration/refine/DeformationFromCropMotion.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureDeformation.h"
#include "transforms/TransformFits.h"
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <string>
#include <vector>

namespace Revududu::detail
{
namespace
{
/// A mesh's vertices in world and where the motion takes them.
struct MovedVertices
{
    // Borrowed from the structure's mesh map, not copied, so the map must stay unchanged while
    // this is in use.
    const std::string* key;
    Eigen::Matrix3Xd from;
    Eigen::Matrix3Xd to;
};

MovedVertices moveVertices(const std::string& key, const Mesh& mesh, const Eigen::Matrix4d& motion)
{
    const int n = mesh.numberOfVertices();
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    MovedVertices moved{&key, Eigen::Matrix3Xd(3, n), Eigen::Matrix3Xd(3, n)};
    for (int k = 0; k < n; ++k)
    {
        moved.from.col(k) = toWorld.topLeftCorner<3, 3>() * mesh.vertex(k) + toWorld.topRightCorner<3, 1>();
        moved.to.col(k) = (motion * moved.from.col(k).homogeneous()).hnormalized();
    }
    return moved;
}
}    // namespace

void deformationFromCropMotion(const Eigen::Matrix4d& motion, const AnatomicalStructure& moving, bool rigid,
                               AnatomicalStructureDeformation& deformation)
{
    std::vector<MovedVertices> meshes;
    std::vector<ScaledIso3> fits;
    for (const auto& [key, entry] : moving.meshes())
    {
        // An entry without a mesh takes no share in the average, and a deformation already held
        // under its key stays.
        if (!entry.value())
            continue;
        meshes.push_back(moveVertices(key, *entry.value(), motion));
        ScaledIso3 fit = RivizedPluginUtils::fitScaledIso3(meshes.back().from, meshes.back().to, true, true);
        // The size change dropped here is taken up by the residuals below, which still lead to the
        // full moved positions.
        if (rigid)
            fit.scale = 1.0;
        fits.push_back(fit);
    }
    ScaledIso3 global = averageScaledIso3(fits);
    if (rigid)
        global.scale = 1.0;

    // The residuals are taken against the global part, which is what they are applied with.
    const ScaledIso3 back = global.inverse();
    for (const MovedVertices& mesh : meshes)
    {
        // If G just doubles coordinates, a vertex at x = 1 that moves to 2.2 gets 2.2 / 2 − 1 =
        // 0.1, and G(1 + 0.1) gives 2.2 again.
        std::vector<Eigen::Vector3d> residuals(std::size_t(mesh.from.cols()));
        for (Eigen::Index k = 0; k < mesh.from.cols(); ++k)
            residuals[std::size_t(k)] = back * Eigen::Vector3d(mesh.to.col(k)) - mesh.from.col(k);
        deformation.meshDeformations.insert_or_assign(
            *mesh.key, AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::move(residuals)));
    }
    for (const auto& [key, entry] : moving.keypoints())
    {
        if (!entry.valid())
            continue;
        const Eigen::Vector3d& p = entry.value();
        const Eigen::Vector3d q = (motion.topRows<3>() * p.homogeneous());
        // Without meshes G is the identity, and the displacement is the keypoint's whole motion.
        deformation.keypointDisplacements.insert_or_assign(key, std::make_pair(p, Eigen::Vector3d(back * q - p)));
    }
    deformation.globalPart = global;
}
}    // namespace Revududu::detail
