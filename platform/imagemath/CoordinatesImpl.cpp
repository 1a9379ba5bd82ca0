/*
 * Stores a coordinates leaf's data and derives the step vector and projection rows once, at
 * construction.
 */
#include "platform/imagemath/CoordinatesImpl.h"

#include "platform/image/ImageDescriptorWorld.h"

#include <algorithm>

namespace Revududu::ImageMath::internal
{
// The step reads the member, not the moved-from parameter; m_descriptors must stay declared before
// m_step for this. Without descriptors the step is 1 per axis.
CoordinatesImpl::CoordinatesImpl(std::vector<ImageDescriptor> descriptors, std::vector<Eigen::Matrix4d> imageToWorld,
                                 std::vector<Eigen::Matrix4d> second, const Eigen::Vector4d& vector, bool projection,
                                 CoordinateType kind)
    : m_descriptors(std::move(descriptors))
    , m_kind(kind)
    , m_imageToWorld(std::move(imageToWorld))
    , m_second(std::move(second))
    , m_step(m_descriptors.empty() ? Eigen::Vector3d::Ones() : m_descriptors.front().spacing)
    , m_vector(vector)
    , m_projection(projection)
{
    const std::size_t images = std::min(m_descriptors.size(), m_imageToWorld.size());
    m_projectionRows.reserve(images);
    for (std::size_t i = 0; i < images; ++i)
    {
        const Eigen::Matrix4d pixelToWorld = ImageDescriptorWorld(m_descriptors[i], m_imageToWorld[i]).pixelToWorldMatrix();
        // Since v · (M p) = (Mᵀ v) · p, the row can be dotted with a homogeneous voxel index
        // directly.
        m_projectionRows.push_back(pixelToWorld.transpose() * m_vector);
    }
}
}    // namespace Revududu::ImageMath::internal
