#include "model/ApplyPointwiseDeformation.h"

#include "model/AffineMap.h"

#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace Revududu
{
namespace
{
bool fitsCount(const AnatomicalStructurePointwiseDeformation& deformation, std::size_t count)
{
    return !deformation.displacements || deformation.displacements->size() == count;
}

Eigen::Vector3d displaced(const AnatomicalStructurePointwiseDeformation& deformation, std::size_t i,
                          const Eigen::Vector3d& world)
{
    return deformation.displacements ? Eigen::Vector3d(world + (*deformation.displacements)[i]) : world;
}

// The pose N that the source's pose S moves to under L, and K = N⁻¹ · L, which takes a world
// point to the local coordinates that N places at L of it.
struct MovedFrame
{
    Eigen::Matrix4d pose;
    Eigen::Matrix4d worldToLocal;
};

MovedFrame movedFrame(const ScaledIso3& linear, const Eigen::Matrix4d& sourcePose)
{
    const Eigen::Matrix4d pose = applyDeformation(linear, sourcePose);
    return {pose, pose.inverse() * linear.toMatrix()};
}

// Meshes and point clouds: world positions of the source, displaced and mapped into the moved
// frame, written in one update of the target.
template <class Object, class PointAt, class SetPoint>
MovedFrame writeMovedPoints(const Object& source, const ScaledIso3& linear,
                            const AnatomicalStructurePointwiseDeformation& deformation, Object& target, int count,
                            PointAt pointAt, SetPoint setPoint)
{
    const Eigen::Matrix4d sourcePose = source.matrixToWorld();
    const AffineMap toWorld(sourcePose);
    const MovedFrame frame = movedFrame(linear, sourcePose);
    const AffineMap toLocal(frame.worldToLocal);
    // With an affine K, whose bottom row adds a homogeneous 1 and nothing else, the division by
    // the fourth component is by an exact 1 and the 4 × 4 product is the 3 × 3 one plus the shift,
    // summed in the same order: the points come out the same, without the extra work per point.
    const bool affine = frame.worldToLocal.row(3) == Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0);
    const Eigen::Vector3d* const displacements =
        deformation.displacements ? deformation.displacements->data() : nullptr;
    target.beginUpdate();
    for (int i = 0; i < count; ++i)
    {
        const Eigen::Vector3d p = pointAt(i);
        double world[3];
        toWorld.apply(p[0], p[1], p[2], world);
        if (displacements)
        {
            const Eigen::Vector3d& d = displacements[i];
            world[0] += d[0];
            world[1] += d[1];
            world[2] += d[2];
        }
        if (affine)
        {
            double local[3];
            toLocal.apply(world[0], world[1], world[2], local);
            setPoint(i, Eigen::Vector3d(local[0], local[1], local[2]));
        }
        else
        {
            const Eigen::Vector4d local = frame.worldToLocal * Eigen::Vector3d(world[0], world[1], world[2]).homogeneous();
            setPoint(i, Eigen::Vector3d(local.head<3>() / local[3]));
        }
    }
    target.endUpdate();
    return frame;
}
}    // namespace

Eigen::Matrix4d applyDeformation(const ScaledIso3& transform, const Eigen::Matrix4d& pose)
{
    Eigen::Matrix4d moved = pose;
    if (!transform.center)
    {
        moved.block<3, 1>(0, 3) += transform.translation;
        return moved;
    }
    moved.topLeftCorner<3, 3>() = transform.rotation * pose.topLeftCorner<3, 3>();
    moved.block<3, 1>(0, 3) = transform * Eigen::Vector3d(pose.block<3, 1>(0, 3));
    return moved;
}

bool applyDeformation(const Mesh& source, const ScaledIso3& transform,
                      const AnatomicalStructurePointwiseDeformation& deformation, Mesh& target)
{
    const int count = source.numberOfVertices();
    if (target.numberOfVertices() != count || !fitsCount(deformation, std::size_t(count)))
        return false;
    const MovedFrame frame = writeMovedPoints(
        source, transform * deformation.linearPart, deformation, target, count,
        [&](int i) { return source.vertex(i); }, [&](int i, const Eigen::Vector3d& p) { target.setVertex(i, p); });
    target.beginUpdate();
    target.setMatrixToWorld(frame.pose);
    target.computeNormals(Mesh::CornerAngleWeights);
    target.endUpdate();
    return true;
}

bool applyDeformation(const Mesh& source, const AnatomicalStructurePointwiseDeformation& deformation, Mesh& target)
{
    return applyDeformation(source, ScaledIso3(), deformation, target);
}

bool applyDeformation(const PointCloud& source, const AnatomicalStructurePointwiseDeformation& deformation,
                      PointCloud& target)
{
    const int count = source.size();
    if (target.size() != count || !fitsCount(deformation, std::size_t(count)))
        return false;
    const MovedFrame frame = writeMovedPoints(
        source, deformation.linearPart, deformation, target, count,
        [&](int i) { return source.points()[std::size_t(i)]; },
        [&](int i, const Eigen::Vector3d& p) { target.setPoint(i, p); });
    target.setMatrixToWorld(frame.pose);
    return true;
}

bool applyDeformation(const Graph& source, const AnatomicalStructurePointwiseDeformation& deformation, Graph& target)
{
    const int count = source.nodeCount();
    if (target.nodeCount() != count || !fitsCount(deformation, std::size_t(count)))
        return false;
    const Eigen::Matrix4d sourcePose = source.matrixToWorld();
    const Eigen::Matrix<double, 3, 4> toWorld = sourcePose.topRows<3>();
    // Read every source node before the first target node is written: they may be one graph.
    std::vector<Eigen::Vector3d> world;
    world.reserve(std::size_t(count));
    source.forEachNode([&](int, const Graph::NodeInfo& node) {
        world.push_back(displaced(deformation, world.size(), toWorld * node.position.homogeneous()));
    });
    const MovedFrame frame = movedFrame(deformation.linearPart, sourcePose);
    const Eigen::Matrix<double, 3, 4> worldToLocal = frame.worldToLocal.topRows<3>();
    std::size_t k = 0;
    target.editEachNode([&](int, Graph::NodeInfo& node) { node.position = worldToLocal * world[k++].homogeneous(); });
    target.setMatrixToWorld(frame.pose);
    return true;
}

bool applyDeformation(const Spline& source, const AnatomicalStructurePointwiseDeformation& deformation, Spline& target)
{
    const std::size_t count = source.getPoints().size();
    if (target.getPoints().size() != count || !fitsCount(deformation, count))
        return false;
    std::vector<Eigen::Vector3d> points = source.getPoints();
    for (std::size_t i = 0; i < count; ++i)
        points[i] = deformation.linearPart * displaced(deformation, i, points[i]);
    target.setPoints(std::move(points));
    return true;
}
}    // namespace Revududu
