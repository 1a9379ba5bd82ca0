#pragma once

#include "transforms/ScaledIso3.h"

#include <memory>

namespace Revududu
{
class GlDenseDeformation;
class SharedImage;

namespace ImageMath
{
class ExprBase;
}

/// The dense (voxel-wise) part of a structure deformation, in world coordinates (mm): a point
/// x is carried to globalPart(x + u(x)), u being the displacement of the point field. The
/// image field is the inverse of the point field, the one that warps images. Either field may
/// be missing; the accessors derive a missing one from the other on request (by the host's
/// deformation inversion) and keep it, in the object asked.
///
/// Copies share the fields: a change to a field's displacement image through one copy is seen
/// through all. clone() duplicates them. Not for use from several threads at once: the
/// accessors may derive a field even on a const object.
class AnatomicalStructureDenseDeformation
{
public:
    explicit AnatomicalStructureDenseDeformation(const ScaledIso3& globalPart,
                                                 std::shared_ptr<GlDenseDeformation> pointField = nullptr,
                                                 std::shared_ptr<GlDenseDeformation> imageField = nullptr);
    AnatomicalStructureDenseDeformation(const AnatomicalStructureDenseDeformation&);
    AnatomicalStructureDenseDeformation(AnatomicalStructureDenseDeformation&&) noexcept;
    AnatomicalStructureDenseDeformation& operator=(const AnatomicalStructureDenseDeformation&);
    AnatomicalStructureDenseDeformation& operator=(AnatomicalStructureDenseDeformation&&) noexcept;
    /// Releases the image field, then the point field.
    ~AnatomicalStructureDenseDeformation();

    /// An independent copy, sharing nothing with this one: each present field is copied.
    AnatomicalStructureDenseDeformation clone() const;

    /// globalPart := transform · globalPart; the fields stay as they are.
    void inplaceLeftMultiply(const ScaledIso3& transform);
    /// Rewrites the deformation for points given in the frame that `transform` T maps to the
    /// old one: globalPart := globalPart · T, and each present field's grid moves by T⁻¹ (its
    /// matrix to world is premultiplied by the matrix of T⁻¹) while every vector turns by T⁻¹'s
    /// linear part. So the new point map at y equals the old one at T(y). A T without a centre
    /// moves the grids by −t and leaves the vectors.
    void inplacePullbackAsVectorField(const ScaledIso3& transform);

    /// The image field (not owned by the caller), or null. With `compute`, a missing image
    /// field is first derived by inverting the point field, once: the point field's
    /// displacement image then carries the point field as its deformation, without owning it.
    GlDenseDeformation* imageDeformation(bool compute) const;
    /// The point field, or null; with `compute` derived from the image field as above.
    GlDenseDeformation* pointDeformation(bool compute) const;

    /// Adds to every voxel of `image` (a three-channel displacement image, world mm, changed in
    /// place) the displacement this deformation gives its world position x between the
    /// similarities `placement` A and `transform` B: with L = A · globalPart and F the image
    /// field (derived when missing), image(x) += w(x) · (B(L⁻¹(x) + F(L⁻¹(x))) − x), F taken at
    /// the nearest field voxel (its edge voxel outside its grid) and w the `weight` expression
    /// (1 when null). Without an image field, derivable or not, the image is left unchanged.
    void applyDeformation(SharedImage& image, const ScaledIso3& placement, const ScaledIso3& transform,
                          const ImageMath::ExprBase* weight) const;
    /// Sets every vector of each present field to zero; grids and matrices stay.
    void zeroDeformations();

    ScaledIso3 globalPart;
    mutable std::shared_ptr<GlDenseDeformation> pointField;
    mutable std::shared_ptr<GlDenseDeformation> imageField;
};
}    // namespace Revududu
