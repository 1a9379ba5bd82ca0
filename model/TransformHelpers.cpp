/*
 * Moves points, planes, splines and placement matrices between an owner's local frame and world.
 * Points and spline points share transformPoint, planes take the transpose of the opposite matrix,
 * and a null matrix means a plain copy. Results are complete before out is written, so input and
 * output may be the same object.
 */
#include "model/TransformHelpers.h"

#include "platform/data/Spline.h"

#include <Eigen/LU>

#include <vector>

namespace Revududu::TransformHelpers
{
namespace
{
Eigen::Vector3d transformPoint(const Eigen::Matrix4d& m, const Eigen::Vector3d& p)
{
    return m.topLeftCorner<3, 3>() * p + m.topRightCorner<3, 1>();
}

void convertSpline(const Spline& spline, const Eigen::Matrix4d* m, Spline& out)
{
    const std::vector<Eigen::Vector3d>& source = spline.getPoints();
    std::vector<Eigen::Vector3d> converted;
    converted.reserve(source.size());
    for (const Eigen::Vector3d& p : source)
        converted.push_back(m ? transformPoint(*m, p) : p);
    out.setPoints(std::move(converted));
}
}    // namespace

void worldToLocal(const Eigen::Vector3d& point, const Eigen::Matrix4d* matrix, Eigen::Vector3d& out)
{
    out = matrix ? transformPoint(matrix->inverse(), point) : point;
}

void localToWorld(const Eigen::Vector3d& point, const Eigen::Matrix4d* matrix, Eigen::Vector3d& out)
{
    out = matrix ? transformPoint(*matrix, point) : point;
}

void worldToLocal(const Eigen::Vector4d& plane, const Eigen::Matrix4d* matrix, Eigen::Vector4d& out)
{
    out = matrix ? Eigen::Vector4d(matrix->transpose() * plane) : plane;
}

void localToWorld(const Eigen::Vector4d& plane, const Eigen::Matrix4d* matrix, Eigen::Vector4d& out)
{
    // The cast evaluates the product and gives both branches one type. For a matrix that shifts by
    // 5 along x, the local plane x = 2, held as (1, 0, 0, -2), becomes (1, 0, 0, -7), which is x =
    // 7 in world.
    out = matrix ? Eigen::Vector4d(matrix->inverse().transpose() * plane) : plane;
}

void worldToLocal(const Spline& spline, const Eigen::Matrix4d* matrix, Spline& out)
{
    if (!matrix)
        return convertSpline(spline, nullptr, out);
    // Inverted once for the whole spline and kept in a local, because convertSpline takes a
    // pointer that must stay valid while it runs.
    const Eigen::Matrix4d inverse = matrix->inverse();
    convertSpline(spline, &inverse, out);
}

void localToWorld(const Spline& spline, const Eigen::Matrix4d* matrix, Spline& out)
{
    convertSpline(spline, matrix, out);
}

void worldToLocal(const DependentKeypoint&, const Eigen::Matrix4d*, DependentKeypoint&) {}

void localToWorld(const DependentKeypoint&, const Eigen::Matrix4d*, DependentKeypoint&) {}

void worldToLocal(const Eigen::Matrix4d& objectToWorld, const Eigen::Matrix4d* matrix, Eigen::Matrix4d& out)
{
    out = matrix ? Eigen::Matrix4d(matrix->inverse() * objectToWorld) : objectToWorld;
}
}    // namespace Revududu::TransformHelpers
