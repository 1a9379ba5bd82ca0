#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/image/Deformation.h"
#include "platform/image/GlImage.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/MemImage.h"

#include <Eigen/Core>

#include <atomic>
#include <memory>

namespace Revududu
{
/// One image with a memory copy, a GPU copy, or both, and its pose.
///
/// The pose is the world-to-image matrix (matrix()): it maps world mm to the image's centred mm
/// (see ImageDescriptorWorld). The memory copy is shared with whoever asks for it
/// (sharedMem()); writers announce their changes with setDirtyMem(), which makes the memory
/// copy the newest one. An image made from a GPU copy alone has no memory copy until
/// syncMem() makes one.
///
/// Not copyable: a copy of the pixels is clone().
class SharedImage : Utils::NotCopyable
{
public:
    /// An image over a memory copy; `matrix` is world to image.
    explicit SharedImage(std::shared_ptr<MemImage> mem, const Eigen::Matrix4d& matrix = Eigen::Matrix4d::Identity());
    /// A zero-filled memory image of the layout, placed by its matrix to world.
    explicit SharedImage(const ImageDescriptorWorld& descriptorWorld);
    /// An image whose only copy is on the GPU.
    explicit SharedImage(std::shared_ptr<GlImage> gl, const Eigen::Matrix4d& matrix = Eigen::Matrix4d::Identity());

    /// The memory copy, or empty when there is none.
    std::shared_ptr<MemImage> sharedMem() { return m_mem; }
    std::shared_ptr<const MemImage> sharedMem() const { return m_mem; }
    MemImage* mem() { return m_mem.get(); }
    const MemImage* mem() const { return m_mem.get(); }

    /// The memory copy has changed: other copies are refreshed from it.
    void setDirtyMem();
    /// Brings the memory copy up to date; an image without one gets it from the GPU copy.
    void syncMem() const;
    /// The GPU copy, or empty when there is none.
    std::shared_ptr<const GlImage> hasGl() const { return m_gl; }
    /// The GPU copy, made from the current layout when there is none yet.
    std::shared_ptr<GlImage> gl();

    /// How often the memory copy was announced as changed (setDirtyMem).
    unsigned memRevision() const { return m_memRevision.load(); }
    /// How often syncMem() was called.
    unsigned memSyncCount() const { return m_memSyncs.load(); }

    /// The layout of the memory copy, else of the GPU copy.
    ImageDescriptor descriptor() const;
    ImageDescriptorWorld descriptorWorld() const { return {descriptor(), matrixToWorld()}; }

    /// World to image.
    const Eigen::Matrix4d& matrix() const { return m_matrix; }
    void setMatrix(const Eigen::Matrix4d& matrix) { m_matrix = matrix; }
    Eigen::Matrix4d matrixFromWorld() const { return m_matrix; }
    void setMatrixFromWorld(const Eigen::Matrix4d& matrix) { m_matrix = matrix; }
    Eigen::Matrix4d matrixToWorld() const;
    void setMatrixToWorld(const Eigen::Matrix4d& matrix);

    /// The deformation the image carries, or empty.
    std::shared_ptr<Deformation> deformation() const { return m_deformation; }
    /// Attaches a deformation (shared); an empty handle removes it.
    void setDeformation(std::shared_ptr<Deformation> deformation) { m_deformation = std::move(deformation); }

    /// An independent image: copies of the memory copy (made current first), of the pose and
    /// of the deformation.
    std::unique_ptr<SharedImage> clone() const;

private:
    mutable std::shared_ptr<MemImage> m_mem;
    std::shared_ptr<GlImage> m_gl;
    Eigen::Matrix4d m_matrix;
    std::shared_ptr<Deformation> m_deformation;
    std::atomic<unsigned> m_memRevision = 0;
    mutable std::atomic<unsigned> m_memSyncs = 0;
};
}    // namespace Revududu
