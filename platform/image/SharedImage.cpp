/*
 * Keeps the memory copy and the GPU copy of an image in step through two stale flags. Announcing a
 * change to one copy marks the other stale, and the transfer waits until that other copy is asked
 * for. The methods touch copies and flags under m_copies, and the helpers ending in Locked rely on
 * their caller holding it, as a std::mutex must not be locked twice by one thread. The pose and
 * the deformation are not covered by that lock.
 */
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
    // A GPU copy that a memory image stands in for is the memory copy itself.
    if (m_gl)
        m_mem = m_gl->standIn();
}

void SharedImage::refreshMemLocked() const
{
    if (!m_gl)
        return;
    if (!m_mem)
        m_mem = m_gl->download();
    else if (m_memStale && !m_gl->download(*m_mem))
        return;
    // A failed download into an existing copy has returned above with the flag still set, so the
    // next request tries again.
    m_memStale = m_mem == nullptr;
}

std::shared_ptr<MemImage> SharedImage::currentMem() const
{
    std::lock_guard lock(m_copies);
    if (!m_mem || m_memStale)
        refreshMemLocked();
    return m_mem;
}

void SharedImage::setDirtyMem()
{
    std::lock_guard lock(m_copies);
    ++m_memRevision;
    m_memStale = false;
    m_glStale = m_gl != nullptr && m_gl->standIn() != m_mem;
}

void SharedImage::setDirtyGl()
{
    std::lock_guard lock(m_copies);
    m_glStale = false;
    m_memStale = m_mem != nullptr && m_gl != nullptr && m_gl->standIn() != m_mem;
}

void SharedImage::syncMem() const
{
    ++m_memSyncs;
    std::lock_guard lock(m_copies);
    if (!m_mem || m_memStale)
        refreshMemLocked();
}

std::shared_ptr<const GlImage> SharedImage::hasGl() const
{
    std::lock_guard lock(m_copies);
    return m_gl;
}

void SharedImage::refreshGlLocked() const
{
    // The flag is cleared only once upload() has succeeded; after a failure the next request
    // uploads again.
    if (m_gl && m_glStale && m_mem && m_gl->upload(*m_mem))
        m_glStale = false;
}

std::shared_ptr<const GlImage> SharedImage::syncGl() const
{
    std::lock_guard lock(m_copies);
    refreshGlLocked();
    return m_gl;
}

std::shared_ptr<GlImage> SharedImage::gl()
{
    std::lock_guard lock(m_copies);
    if (!m_gl)
    {
        // m_memStale is set only while a GPU copy exists, so here the memory copy can be used
        // without a refresh.
        if (m_mem)
            m_gl = std::make_shared<GlImage>(m_mem);
        m_glStale = false;
    }
    else
        refreshGlLocked();
    return m_gl;
}

ImageDescriptor SharedImage::descriptor() const
{
    std::lock_guard lock(m_copies);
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
    // This call also counts in memSyncCount(), so each clone raises that number by one.
    syncMem();
    // The shared pointer keeps the memory copy alive while it is cloned, which happens after the
    // lock is released.
    const std::shared_ptr<const MemImage> current = currentMem();
    std::shared_ptr<MemImage> mem = current ? std::shared_ptr<MemImage>(current->clone()) : nullptr;
    auto copy = std::make_unique<SharedImage>(std::move(mem), m_matrix);
    if (m_deformation)
        copy->setDeformation(std::shared_ptr<Deformation>(m_deformation->clone()));
    return copy;
}
}    // namespace Revududu
