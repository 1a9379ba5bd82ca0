/*
 * Builds the world-to-pixel matrix of an X-ray frame and derives from it what drawing and picking
 * need: scaled versions, rays, projected points and a clip matrix. A stored projection matrix is
 * preferred, with an orthographic one made from the image's own placement as fallback. Most
 * queries branch on perspective(), since only then is there a source point. The inverses require a
 * matrix whose rows are linearly independent.
 */
#include "platform/display/FrameProjection.h"

#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/XRayProjection.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace Revududu
{
std::optional<FrameProjection> FrameProjection::of(const SharedImageSet& images, int frame)
{
    // Index -1 names the focused frame when the focus is one, else the first.
    const int focus = images.selection().focus();
    // With five images, frame -1 and focus 3 give 3, while focus 7 gives 0. A frame past the end
    // is not clamped and yields no projection, as does an empty set.
    const int index = frame >= 0 ? frame : focus >= 0 && focus < images.size() ? focus : 0;
    const SharedImage* image = index >= 0 && index < images.size() ? images.get(index) : nullptr;
    if (!image)
        return std::nullopt;
    const ImageDescriptorWorld descriptor = image->descriptorWorld();
    FrameProjection projection;
    projection.width = descriptor.width;
    projection.height = descriptor.height;
    const auto* geometry = images.components().get<XRayProjection>();
    if (const auto matrix = geometry ? geometry->matrix(index) : std::nullopt)
        projection.matrix = *matrix;
    else
    {
        const Eigen::Matrix4d toPixel = descriptor.worldToPixelMatrix();
        projection.matrix.topRows<2>() = toPixel.topRows<2>();
        // This row makes the third coordinate 1 for every point, so dividing by it changes nothing
        // and perspective() is false.
        projection.matrix.row(2) << 0.0, 0.0, 0.0, 1.0;
    }
    return projection;
}

FrameProjection FrameProjection::scaledTo(int newWidth, int newHeight) const
{
    const double sx = double(newWidth) / width;
    const double sy = double(newHeight) / height;
    Eigen::Matrix3d scale;
    // Scales about pixel edges, not centres, so the edge at -0.5 stays there. Halving the width
    // gives u' = 0.5u - 0.25, which puts 0.5, midway between pixels 0 and 1, at 0. The current
    // width and height must not be zero.
    scale << sx, 0.0, 0.5 * sx - 0.5, 0.0, sy, 0.5 * sy - 0.5, 0.0, 0.0, 1.0;
    FrameProjection scaled;
    scaled.width = newWidth;
    scaled.height = newHeight;
    scaled.matrix = scale * matrix;
    return scaled;
}

bool FrameProjection::perspective() const
{
    return matrix.row(2).head<3>().squaredNorm() > 0.0;
}

Eigen::Vector3d FrameProjection::source() const
{
    // Solves M * s + t = 0, with M the left 3×3 block and t the last column.
    return -matrix.leftCols<3>().inverse() * matrix.col(3);
}

Eigen::Vector3d FrameProjection::direction() const
{
    const Eigen::Vector3d a = matrix.row(0).head<3>().transpose();
    const Eigen::Vector3d b = matrix.row(1).head<3>().transpose();
    // Perpendicular to both row vectors, so moving along it changes neither u nor v.
    return a.cross(b).normalized();
}

Eigen::Vector4d FrameProjection::sourceVector() const
{
    Eigen::Vector4d v;
    if (perspective())
        v << source(), 1.0;
    else
        v << direction(), 0.0;
    return v;
}

std::optional<Eigen::Vector2d> FrameProjection::project(const Eigen::Vector3d& point) const
{
    const Eigen::Vector3d p = matrix * point.homogeneous();
    // Written as a negation so that a NaN depth is rejected too.
    if (!(p[2] > 0.0))
        return std::nullopt;
    return Eigen::Vector2d(p[0] / p[2], p[1] / p[2]);
}

void FrameProjection::ray(double u, double v, Eigen::Vector3d& origin, Eigen::Vector3d& rayDirection) const
{
    Rays(*this).ray(u, v, origin, rayDirection);
}

FrameProjection::Rays::Rays(const FrameProjection& frame)
    : m_perspective(frame.perspective())
{
    if (m_perspective)
    {
        m_pixelToWorld = frame.matrix.leftCols<3>().inverse();
        m_start = -m_pixelToWorld * frame.matrix.col(3);
        m_axis = frame.matrix.row(2).head<3>().transpose();
        return;
    }
    m_axis = frame.direction();
    Eigen::Matrix3d rows;
    // The axis as third row makes the 2×3 system invertible and lets ray() choose the position
    // along the ray.
    rows.row(0) = frame.matrix.row(0).head<3>();
    rows.row(1) = frame.matrix.row(1).head<3>();
    rows.row(2) = m_axis.transpose();
    m_pixelToWorld = rows.inverse();
    m_start = Eigen::Vector3d(frame.matrix(0, 3), frame.matrix(1, 3), 0.0);
}

void FrameProjection::Rays::ray(double u, double v, Eigen::Vector3d& origin, Eigen::Vector3d& rayDirection) const
{
    if (m_perspective)
    {
        origin = m_start;
        // The frame's 3×3 block maps this vector, before normalising, back to (u, v, 1), so depth
        // grows along it.
        rayDirection = (m_pixelToWorld * Eigen::Vector3d(u, v, 1.0)).normalized();
        if (m_axis.dot(rayDirection) < 0.0)
            rayDirection = -rayDirection;
        return;
    }
    rayDirection = m_axis;
    // The zero puts the start on the plane through the world origin perpendicular to the rays.
    origin = m_pixelToWorld * Eigen::Vector3d(u - m_start.x(), v - m_start.y(), 0.0);
}

Eigen::Matrix4d FrameProjection::clipMatrix() const
{
    Eigen::Matrix4d clip = Eigen::Matrix4d::Zero();
    // For width 4, pixel edges -0.5 and 3.5 land on -1 and 1. The offset multiplies the depth row
    // because clip coordinates are later divided by w, which is that row.
    clip.row(0) = (2.0 / width) * matrix.row(0) + (1.0 / width - 1.0) * matrix.row(2);
    clip.row(1) = (2.0 / height) * matrix.row(1) + (1.0 / height - 1.0) * matrix.row(2);
    clip.row(3) = matrix.row(2);
    return clip;
}
}    // namespace Revududu
