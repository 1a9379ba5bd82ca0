/*
 * Represents a deformation as a similarity plus up to two displacement fields that are inverses of
 * each other, and adds its effect to displacement images. Reads go through the two accessors,
 * which share one helper that fills a missing field by inverting its counterpart. Edits change the
 * similarity, the fields that are present, or both together, so that the pair stays consistent
 * without a new inversion.
 */
#include "model/AnatomicalStructureDenseDeformation.h"

#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/DenseDeformationDisplacement.h"
#include "platform/algorithms/InvertDeformationAlgorithm.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
namespace
{
// A missing field stays missing in the copy. The raw pointer released by clone() passes straight
// into the new shared pointer, which becomes its only owner.
std::shared_ptr<GlDenseDeformation> copyOf(const std::shared_ptr<GlDenseDeformation>& field)
{
    if (!field)
        return nullptr;
    return std::shared_ptr<GlDenseDeformation>(static_cast<GlDenseDeformation*>(field->clone().release()));
}

// The inverse of `field`, by the host's inversion of an image set whose image carries it.
std::shared_ptr<GlDenseDeformation> inverted(GlDenseDeformation& field)
{
    SharedImage& displacement = field.displacementField();
    SharedImageSet set;
    // The empty deleter lets the set refer to an image that the field owns, so destroying the set
    // at the end of this function leaves the image alone.
    set.add(std::shared_ptr<SharedImage>(&displacement, [](SharedImage*) {}));
    // The image is the field's own: a handle that owned the field would keep both alive for
    // ever. The field withdraws this one when it is destroyed.
    displacement.setDeformation(std::shared_ptr<Deformation>(&field, [](Deformation*) {}));
    // The algorithm receives only the set, so the image must already carry the field at this
    // point.
    InvertDeformationAlgorithm inversion(set, nullptr);
    inversion.compute();
    return inversion.inverseDeformation();
}

// `wanted` is a reference to the caller's member, so a derived field is stored there and later
// calls return it without inverting again. It is not refreshed when `other` changes afterwards. If
// it is missing, the result is null without `compute` or when `other` is missing too.
GlDenseDeformation* derived(std::shared_ptr<GlDenseDeformation>& wanted,
                            const std::shared_ptr<GlDenseDeformation>& other, bool compute)
{
    if (!wanted && compute && other)
        wanted = inverted(*other);
    return wanted.get();
}
}    // namespace

AnatomicalStructureDenseDeformation::AnatomicalStructureDenseDeformation(const ScaledIso3& globalPart,
                                                                         std::shared_ptr<GlDenseDeformation> pointField,
                                                                         std::shared_ptr<GlDenseDeformation> imageField)
    : globalPart(globalPart)
    , pointField(std::move(pointField))
    , imageField(std::move(imageField))
{
}

AnatomicalStructureDenseDeformation::AnatomicalStructureDenseDeformation(const AnatomicalStructureDenseDeformation&) =
    default;
AnatomicalStructureDenseDeformation::AnatomicalStructureDenseDeformation(AnatomicalStructureDenseDeformation&&) noexcept =
    default;
AnatomicalStructureDenseDeformation&
AnatomicalStructureDenseDeformation::operator=(const AnatomicalStructureDenseDeformation&) = default;
AnatomicalStructureDenseDeformation&
AnatomicalStructureDenseDeformation::operator=(AnatomicalStructureDenseDeformation&&) noexcept = default;
AnatomicalStructureDenseDeformation::~AnatomicalStructureDenseDeformation() = default;

AnatomicalStructureDenseDeformation AnatomicalStructureDenseDeformation::clone() const
{
    return AnatomicalStructureDenseDeformation(globalPart, copyOf(pointField), copyOf(imageField));
}

void AnatomicalStructureDenseDeformation::inplaceLeftMultiply(const ScaledIso3& transform)
{
    // Displacements are added before globalPart acts, so a transform applied after it cannot
    // affect them.
    globalPart = transform * globalPart;
}

void AnatomicalStructureDenseDeformation::inplacePullbackAsVectorField(const ScaledIso3& transform)
{
    // With G the old similarity, G(T(y) + u) equals (G · T)(y + v), where v is u taken back
    // through T's linear part. If T only doubles lengths, a vector (4, 0, 0) must become (2, 0,
    // 0). The similarity and the fields therefore have to change together.
    globalPart = globalPart * transform;
    // The list copies the shared pointers, not the fields, so the images are edited in place. An
    // object sharing them sees the moved fields but keeps its own globalPart; use clone() first if
    // it must stay unaffected.
    for (const std::shared_ptr<GlDenseDeformation>& field : {pointField, imageField})
        if (field)
            ImageMath::pullBackVectorField(field->displacementField(), transform);
}

GlDenseDeformation* AnatomicalStructureDenseDeformation::imageDeformation(bool compute) const
{
    return derived(imageField, pointField, compute);
}

GlDenseDeformation* AnatomicalStructureDenseDeformation::pointDeformation(bool compute) const
{
    return derived(pointField, imageField, compute);
}

void AnatomicalStructureDenseDeformation::applyDeformation(SharedImage& image, const ScaledIso3& placement,
                                                           const ScaledIso3& transform,
                                                           const ImageMath::ExprBase* weight) const
{
    // This may run an inversion and keep its result in the mutable imageField, even though the
    // method is const.
    const GlDenseDeformation* field = imageDeformation(true);
    if (!field)
        return;
    ImageMath::accumulateDenseDeformation(image, placement, transform, globalPart, field->displacementField(), weight);
}

void AnatomicalStructureDenseDeformation::zeroDeformations()
{
    // The inverse of a zero displacement is again zero, so clearing both fields keeps them
    // consistent and leaves globalPart as the whole deformation.
    for (const std::shared_ptr<GlDenseDeformation>& field : {pointField, imageField})
        if (field)
            ImageMath::fillVectorField(field->displacementField(), Eigen::Vector3d::Zero());
}
}    // namespace Revududu
