#pragma once

#include "registration/AnatomicalStructureRegistration.h"

#include "platform/core/Parameter.h"

#include <cstdint>

namespace Revududu::AnatomicalStructureRegistrations
{
/// Registers one moving structure onto one fixed structure by the landmarks both carry under
/// the same keys: keypoints and, in mode RotationWithPlanes, planes (world, mm). The result is
/// one similarity of the moving structure about the centroid of its paired keypoints, which it
/// carries onto the centroid of the fixed ones; it holds no local deformation.
///
/// In mode RotationWithPlanes with shared plane keys, the rotation aligns the plane normals and
/// the scale makes the distances from the fixed centroid to the moving planes match those to
/// the fixed planes (least squares); planes whose normal has no length take no part. Degenerate
/// plane offsets (planes through the centroid) give scale 1 with the warning "Singular
/// transformation encountered".
class PointsAndPlanes : public AnatomicalStructureRegistration
{
public:
    enum Mode : std::int32_t
    {
        OnlyTranslation = 0,
        /// Rotation, translation and, unless rigid, scale from the keypoints.
        RotationWithoutPlanes = 1,
        /// Translation from the keypoints; rotation and scale from the planes when the
        /// structures share a plane key, otherwise as RotationWithoutPlanes.
        RotationWithPlanes = 2,
    };

    explicit PointsAndPlanes(Mode mode = RotationWithPlanes);
    ~PointsAndPlanes() override;

    /// A deformation with only a global part, or none when no keypoint key is shared. `initial`
    /// is not read; neither structure changes.
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override;
    /// Whether some keypoint key of `fixed` is also one of `moving`.
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                     const AnatomicalStructureDeformation* initial) const override;
    /// LocalLinear, in every mode.
    RegistrationType registrationType() const override { return LocalLinear; }

    Parameter<Mode> mode{"mode", RotationWithPlanes, this};
};
}    // namespace Revududu::AnatomicalStructureRegistrations
