#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/image/Deformation.h"
#include "platform/image/GlImage.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/MemImage.h"

#include <Eigen/Core>

#include <atomic>
#include <memory>
#include <mutex>

namespace Revududu
{
/// One image with a memory copy, a GPU copy, or both, and its pose.
///
/// The pose is the world-to-image matrix (matrix()): it maps world mm to the image's centred mm
/// (see ImageDescriptorWorld).
///
/// Copies: whoever writes one copy announces it (setDirtyMem() for the memory copy,
/// setDirtyGl() for the GPU copy); the other copy is refreshed from it when next asked for.
/// The memory copy handed out (sharedMem(), mem()) is current: an image made from a GPU copy
/// alone gets its memory copy when first asked, holding the texels (zeros for a texture made
/// without data). Refreshing from a texture needs the GL thread (see GL::Context); elsewhere
/// the memory copy is handed out as it is, so callers on other threads sync on the GL thread
/// first, as the image-set assignment does (syncMem()).
///
/// Not copyable: a copy of the pixels is clone(). Copies are handed out and refreshed under a
/// lock, so threads may ask for them at once.
class SharedImage : Utils::NotCopyable
{
public:
    /// An image over a memory copy; `matrix` is world to image.
    explicit SharedImage(std::shared_ptr<MemImage> mem, const Eigen::Matrix4d& matrix = Eigen::Matrix4d::Identity());
    /// A zero-filled memory image of the layout, placed by its matrix to world.
    explicit SharedImage(const ImageDescriptorWorld& descriptorWorld);
    /// An image whose only copy is on the GPU.
    explicit SharedImage(std::shared_ptr<GlImage> gl, const Eigen::Matrix4d& matrix = Eigen::Matrix4d::Identity());

    /// The memory copy, current, or empty when the image has neither copy (or a layout without
    /// a memory form).
    std::shared_ptr<MemImage> sharedMem() { return currentMem(); }
    std::shared_ptr<const MemImage> sharedMem() const { return currentMem(); }
    MemImage* mem() { return currentMem().get(); }
    const MemImage* mem() const { return currentMem().get(); }

    /// The memory copy has changed: the GPU copy is refreshed from it when next asked for.
    void setDirtyMem();
    /// The GPU copy has changed: the memory copy is refreshed from it when next asked for.
    void setDirtyGl();
    /// Brings the memory copy up to date (making it from the GPU copy when there is none).
    void syncMem() const;
    /// The GPU copy as it is, or empty when there is none.
    std::shared_ptr<const GlImage> hasGl() const;
    /// The GPU copy, brought up to date from the memory copy where that has changed, as gl()
    /// does; empty when there is none, as none is made. Refreshing changes no value the image
    /// holds, so readers of a const image may ask for it.
    std::shared_ptr<const GlImage> syncGl() const;
    /// The GPU copy, current: made from the memory copy when there is none, refreshed from it
    /// when the memory copy has changed.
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
    std::shared_ptr<MemImage> currentMem() const;
    // With m_copies held: refreshes the memory copy from the GPU copy where it is stale.
    void refreshMemLocked() const;
    // With m_copies held: refreshes the GPU copy from the memory copy where it is stale.
    void refreshGlLocked() const;

    mutable std::mutex m_copies;
    mutable std::shared_ptr<MemImage> m_mem;
    std::shared_ptr<GlImage> m_gl;
    mutable bool m_memStale = false;    ///< the GPU copy is newer than the memory copy
    mutable bool m_glStale = false;     ///< the memory copy is newer than the GPU copy
    Eigen::Matrix4d m_matrix;
    std::shared_ptr<Deformation> m_deformation;
    std::atomic<unsigned> m_memRevision = 0;
    mutable std::atomic<unsigned> m_memSyncs = 0;
};
}    // namespace Revududu
