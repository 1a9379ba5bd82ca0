#pragma once

#include "platform/image/ImageDescriptor.h"
#include "platform/imagemath/CoordinateType.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ImageMath::internal
{
/// The data of a coordinates leaf: the grids it describes (one descriptor and placement per
/// image; the first serves every voxel), the kind of value, and what the host derives from
/// them.
///
/// Derived at construction: the step vector (the first grid's spacing, mm per voxel) and the
/// projection rows, one per image: the four-vector times the image's voxel-index-to-world
/// matrix, so that with the projection flag set every channel of voxel v is the four-vector
/// dotted with v's homogeneous world position (a plane's signed value when the vector is one).
class CoordinatesImpl
{
public:
    /// `imageToWorld` maps each image's centred mm to world mm; `second` (world to image) is
    /// carried along for the GPU.
    CoordinatesImpl(std::vector<ImageDescriptor> descriptors, std::vector<Eigen::Matrix4d> imageToWorld,
                    std::vector<Eigen::Matrix4d> second, const Eigen::Vector4d& vector, bool projection,
                    CoordinateType kind);

    const std::vector<ImageDescriptor>& descriptors() const { return m_descriptors; }
    CoordinateType kind() const { return m_kind; }
    const std::vector<Eigen::Matrix4d>& imageToWorldMatrices() const { return m_imageToWorld; }
    const std::vector<Eigen::Matrix4d>& secondMatrices() const { return m_second; }
    const Eigen::Vector3d& stepVector() const { return m_step; }
    const std::vector<Eigen::Vector4d>& projectionRows() const { return m_projectionRows; }
    const Eigen::Vector4d& vector() const { return m_vector; }
    bool projection() const { return m_projection; }

private:
    std::vector<ImageDescriptor> m_descriptors;
    CoordinateType m_kind;
    std::vector<Eigen::Matrix4d> m_imageToWorld;
    std::vector<Eigen::Matrix4d> m_second;
    Eigen::Vector3d m_step;
    std::vector<Eigen::Vector4d> m_projectionRows;
    Eigen::Vector4d m_vector;
    bool m_projection;
};
}    // namespace Revududu::ImageMath::internal
