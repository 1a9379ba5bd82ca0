#pragma once

#include <Eigen/Core>

#include <optional>

namespace Revududu
{
class SharedImageSet;

/// How world points (mm) land on the pixels of one X-ray frame: a 3×4 matrix P to homogeneous
/// pixel indices (the centre of pixel (i, j) is (i, j)) and the frame's size.
///
/// P is perspective when its last row is not (0, 0, 0, 1): the rays then start at the source,
/// the point P maps to zero. Otherwise it is orthographic: parallel rays along direction().
struct FrameProjection
{
    using Matrix34 = Eigen::Matrix<double, 3, 4>;

    int width = 0;
    int height = 0;
    Matrix34 matrix = Matrix34::Zero();

    /// The projection of a frame of the image set (-1: its current frame): the frame's matrix
    /// of the set's XRayProjection component, else orthographic along the frame's normal
    /// through its image matrix. None for an empty set or an index without frame.
    static std::optional<FrameProjection> of(const SharedImageSet& images, int frame = -1);

    /// The same projection onto a frame of another size covering the same field.
    FrameProjection scaledTo(int newWidth, int newHeight) const;

    bool perspective() const;
    /// The source of a perspective projection.
    Eigen::Vector3d source() const;
    /// The unit direction of the rays of an orthographic projection (from the source side
    /// towards the detector: the third pixel axis of an image frame).
    Eigen::Vector3d direction() const;
    /// (source, 1) or (direction, 0): what the projection shaders take.
    Eigen::Vector4d sourceVector() const;

    /// The pixel position of a world point; none behind a perspective source.
    std::optional<Eigen::Vector2d> project(const Eigen::Vector3d& point) const;
    /// The ray through the pixel position (u, v): a start on the source side and a unit
    /// direction; distances along it are measured from that start.
    void ray(double u, double v, Eigen::Vector3d& origin, Eigen::Vector3d& rayDirection) const;

    /// The rays of a frame with what all of them share (the inverted matrix, the source)
    /// worked out once: for casting a ray through every pixel.
    class Rays
    {
    public:
        explicit Rays(const FrameProjection& frame);
        /// The ray through the pixel position (u, v), as FrameProjection::ray gives it.
        void ray(double u, double v, Eigen::Vector3d& origin, Eigen::Vector3d& rayDirection) const;

    private:
        bool m_perspective;
        /// Perspective: pixel (u, v, 1) to a direction; orthographic: (u, v, 0) less the
        /// matrix's offset to the start.
        Eigen::Matrix3d m_pixelToWorld;
        /// Perspective: the source; orthographic: the offsets of the first two matrix rows.
        Eigen::Vector3d m_start;
        /// Perspective: the depth row, which the rays go along; orthographic: the direction.
        Eigen::Vector3d m_axis;
    };

    /// World to OpenGL clip coordinates for a viewport of width × height pixels, pixel row j at
    /// window row j, depth 0.
    Eigen::Matrix4d clipMatrix() const;
};
}    // namespace Revududu
