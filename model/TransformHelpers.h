#pragma once

#include <Eigen/Core>

#include <concepts>

namespace Revududu
{
class DependentKeypoint;
class Spline;
}

/// Conversions between world coordinates and the local frame of an owner (a structure, or a
/// collection for its structures). M is the owner's matrix from local to world (4x4, column
/// major); a null M stands for the identity, as held by a store that belongs to no structure,
/// and every conversion then copies the value unchanged. Each conversion writes only its
/// output and keeps no state.
///
/// M^-1 is the general 4x4 inverse, computed once per call and not tested: a singular M gives
/// non-finite values. Points use the first three components of M * [p; 1] with no division,
/// so a matrix whose last row is not (0, 0, 0, 1) is used as it is.
///
/// Structure deformations convert in model/DeformationFrameConversion.h.
namespace Revududu::TransformHelpers
{
/// Points (mm): out = M^-1 * [p; 1] and out = M * [p; 1].
void worldToLocal(const Eigen::Vector3d& point, const Eigen::Matrix4d* matrix, Eigen::Vector3d& out);
void localToWorld(const Eigen::Vector3d& point, const Eigen::Matrix4d* matrix, Eigen::Vector3d& out);

/// Planes (a, b, c, d) holding the points x with a x + b y + c z + d = 0, which transform with
/// the transpose: out = M^T * p and out = M^-T * p.
void worldToLocal(const Eigen::Vector4d& plane, const Eigen::Matrix4d* matrix, Eigen::Vector4d& out);
void localToWorld(const Eigen::Vector4d& plane, const Eigen::Matrix4d* matrix, Eigen::Vector4d& out);

/// Splines: out's control points are replaced, in one setPoints call, by the source's points
/// converted as points; nothing else of out changes.
void worldToLocal(const Spline& spline, const Eigen::Matrix4d* matrix, Spline& out);
void localToWorld(const Spline& spline, const Eigen::Matrix4d* matrix, Spline& out);

/// Dependent keypoints: nothing to convert. They hold references and an offset in the axes of
/// whatever structure they are evaluated against, no world coordinates; out is left as it was.
void worldToLocal(const DependentKeypoint& keypoint, const Eigen::Matrix4d* matrix, DependentKeypoint& out);
void localToWorld(const DependentKeypoint& keypoint, const Eigen::Matrix4d* matrix, DependentKeypoint& out);

/// An object placed by a matrix to world (a mesh, point cloud, graph, image set or structure).
template <class T>
concept PlacedObject = requires(const T& object) {
    { object.matrixToWorld() } -> std::convertible_to<Eigen::Matrix4d>;
};

/// The object's matrix to world W expressed relative to the owner: out = M^-1 * W. There is
/// no inverse here: the owner sets the object's matrix to world to M * out itself.
void worldToLocal(const Eigen::Matrix4d& objectToWorld, const Eigen::Matrix4d* matrix, Eigen::Matrix4d& out);

template <PlacedObject T>
void worldToLocal(const T& object, const Eigen::Matrix4d* matrix, Eigen::Matrix4d& out)
{
    worldToLocal(Eigen::Matrix4d(object.matrixToWorld()), matrix, out);
}
}    // namespace Revududu::TransformHelpers
