#pragma once

#include "platform/image/Deformation.h"
#include "platform/image/SharedImage.h"

#include <memory>

namespace Revududu
{
/// A dense deformation: a displacement field image whose voxel v holds the displacement u(v)
/// (world mm, usually three float channels x, y, z), placed in the world by the image's own
/// matrix. A point p is carried to p + u(p), u interpolated trilinearly between voxel centres
/// and taken from the nearest edge voxels outside the grid.
///
/// The field owns its displacement image; copies made by clone() own copies of it. Values are
/// read through the image's intensity mapping.
class GlDenseDeformation : public Deformation
{
public:
    /// A zero field on the grid of `layout` (dimensions, spacing, placement): three
    /// single-precision channels without intensity mapping, whatever the layout's pixel type,
    /// channel count and mapping, so that the grid of any image can be handed over.
    explicit GlDenseDeformation(const ImageDescriptorWorld& layout);
    /// A field over an existing displacement image (a null image gives a zero field without
    /// voxels, which moves no point).
    explicit GlDenseDeformation(std::shared_ptr<SharedImage> displacement);

    SharedImage& displacementField() { return *m_displacement; }
    const SharedImage& displacementField() const { return *m_displacement; }

    /// p + u(p); p itself when the field has no memory copy, no voxels or fewer than three
    /// channels, or when p is not a number.
    Eigen::Vector3d transformPoint(const Eigen::Vector3d& point) const override;
    std::unique_ptr<Deformation> clone() const override;

private:
    std::shared_ptr<SharedImage> m_displacement;
};
}    // namespace Revududu
