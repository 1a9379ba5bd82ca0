#pragma once

#include "model/ScaledIso3.h"

namespace Revududu
{
/// The dense (voxel-wise) part of a structure deformation, in world coordinates (mm): a point
/// x is carried to globalPart(x + u(x)), u being a displacement field.
///
/// For now it holds only its similarity; its displacement fields (for points and, inverted,
/// for images) join it together with the host's dense displacement field. A copy shares those
/// fields; clone() will duplicate them.
class AnatomicalStructureDenseDeformation
{
public:
    explicit AnatomicalStructureDenseDeformation(const ScaledIso3& globalPart);

    /// An independent copy, sharing nothing with this one.
    AnatomicalStructureDenseDeformation clone() const;

    ScaledIso3 globalPart;
};
}    // namespace Revududu
