#pragma once

#include "registration/AnatomicalStructureRegistration.h"

namespace Revududu::AnatomicalStructureRegistrations
{
/// Aligns a moving structure with a fixed one through the images both hold under one key
/// (world, mm): per shared key the moving image set is pre-aligned, registered onto the fixed
/// set by the host's linear image registration in affine mode, and the pose of its first image
/// reduced to a similarity (rotation, isotropic scale, translation). The similarities of all
/// keys are averaged into the global part of the result, which holds nothing else.
///
/// The moving images carry temporary poses while a key is processed and get their own back
/// before the next key, also when an exception leaves the step. No parameters, no state.
class ImageRegistration : public AnatomicalStructureRegistration
{
public:
    ImageRegistration() = default;
    ~ImageRegistration() override;

    /// Per moving image key, in key order: skips (debug messages) a key whose moving set is
    /// empty, that the fixed structure lacks, or whose fixed set is empty; pre-aligns the
    /// moving images by `initial`'s global part, or by the difference of the centres of mass
    /// of the first images when both have mass and finite centres; runs the host
    /// registration; and reads the motion P of the first moving image. A failed host run or a
    /// P whose 3×3 block has no positive determinant skips the key (debug message). The
    /// key's similarity has scale ∛det (1 when `rigid`), rotation U·Vᵀ of the block's singular
    /// value decomposition, and maps its centre (that of `initial`'s global part, else the
    /// origin) where P does. Empty when no key gave a similarity.
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override;
    /// True when some image key of the fixed structure is an image key of the moving one; the
    /// image sets are not looked into.
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                     const AnatomicalStructureDeformation* initial) const override;
    RegistrationType registrationType() const override { return LocalLinear; }
};
}    // namespace Revududu::AnatomicalStructureRegistrations
