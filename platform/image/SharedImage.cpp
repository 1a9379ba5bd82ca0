#include "platform/image/SharedImage.h"

#include <Eigen/LU>

namespace Revududu
{
SharedImage::SharedImage(std::shared_ptr<MemImage> mem, const Eigen::Matrix4d& matrix)
    : m_mem(std::move(mem))
    , m_matrix(matrix)
{
}

SharedImage::SharedImage(const ImageDescriptorWorld& descriptorWorld)
    : m_mem(MemImage::create(descriptorWorld))
    , m_matrix(descriptorWorld.matrixToWorld.inverse())
{
}

SharedImage::SharedImage(std::shared_ptr<GlImage> gl, const Eigen::Matrix4d& matrix)
    : m_gl(std::move(gl))
    , m_matrix(matrix)
{
}

void SharedImage::setDirtyMem()
{
    ++m_memRevision;
}

void SharedImage::syncMem() const
{
    ++m_memSyncs;
    // The stand-in's GPU copies hold no texels: a memory copy made from one is zero-filled.
    if (!m_mem && m_gl)
        m_mem = MemImage::create(m_gl->descriptor());
}

std::shared_ptr<GlImage> SharedImage::gl()
{
    if (!m_gl)
        m_gl = std::make_shared<GlImage>(descriptor());
    return m_gl;
}

ImageDescriptor SharedImage::descriptor() const
{
    if (m_mem)
        return m_mem->descriptor();
    return m_gl ? m_gl->descriptor() : ImageDescriptor();
}

Eigen::Matrix4d SharedImage::matrixToWorld() const
{
    return m_matrix.inverse();
}

void SharedImage::setMatrixToWorld(const Eigen::Matrix4d& matrix)
{
    m_matrix = matrix.inverse();
}

std::unique_ptr<SharedImage> SharedImage::clone() const
{
    syncMem();
    std::shared_ptr<MemImage> mem = m_mem ? std::shared_ptr<MemImage>(m_mem->clone()) : nullptr;
    auto copy = std::make_unique<SharedImage>(std::move(mem), m_matrix);
    if (m_deformation)
        copy->setDeformation(std::shared_ptr<Deformation>(m_deformation->clone()));
    return copy;
}
}    // namespace Revududu
