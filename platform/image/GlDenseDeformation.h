#pragma once

#include "platform/image/Deformation.h"
#include "platform/image/SharedImage.h"

#include <Eigen/Core>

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
///
/// The displacement image may carry the field itself as its deformation, through a handle that
/// does not own it (an owning one would keep both alive for ever): the field withdraws that
/// handle when it is destroyed, and its clones carry themselves alike. Not copyable, since
/// images refer to a field by address.
class GlDenseDeformation : public Deformation
{
public:
    /// A field without voxels, which moves no point, until setDisplacement().
    GlDenseDeformation();
    /// A zero field on the grid of `layout` (dimensions, spacing, placement): three
    /// single-precision channels without intensity mapping, whatever the layout's pixel type,
    /// channel count and mapping, so that the grid of any image can be handed over.
    explicit GlDenseDeformation(const ImageDescriptorWorld& layout);
    /// A field over an existing displacement image (a null image gives a zero field without
    /// voxels, which moves no point).
    explicit GlDenseDeformation(std::shared_ptr<SharedImage> displacement);
    GlDenseDeformation(const GlDenseDeformation&) = delete;
    GlDenseDeformation& operator=(const GlDenseDeformation&) = delete;
    ~GlDenseDeformation() override;

    SharedImage& displacementField() { return *m_displacement; }
    const SharedImage& displacementField() const { return *m_displacement; }

    /// Makes `displacement` the field's displacement image (a null image: a field without
    /// voxels).
    void setDisplacement(std::shared_ptr<SharedImage> displacement);
    /// Places the displacement image in the world: `matrix` maps its centred mm to world mm.
    void setTransformation(const Eigen::Matrix4d& matrix);

    /// p + u(p); p itself when the field has no memory copy, no voxels or fewer than three
    /// channels, or when p is not a number.
    Eigen::Vector3d transformPoint(const Eigen::Vector3d& point) const override;
    /// An independent field: a copy of the displacement image (pixels and pose). When this
    /// field's image carries this field, the copy's image carries the copy, without owning it.
    std::unique_ptr<Deformation> clone() const override;

private:
    void withdrawFromDisplacement();

    std::shared_ptr<SharedImage> m_displacement;
};
}    // namespace Revududu
