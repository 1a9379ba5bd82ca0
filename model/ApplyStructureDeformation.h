#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "model/ScaledIso3.h"

namespace Revududu
{
/// Re-expresses the structure deformation `source` in the frame that X = transform *
/// deformation.globalPart carries world to: a point x of the old frame corresponds to X(x), so
/// the result carries X(x) to X(source(x)). Only deformation's global part is read.
///
/// `out` may be `source` itself. Otherwise out's pointwise parts and keypoint displacements are
/// replaced by copies of source's. In both cases:
/// - out's global part and every pointwise linear part become the old one conjugated by X;
/// - every displacement vector d becomes s R d (the linear part of X, no translation);
/// - every keypoint entry (p, d) becomes (X(p), X(p + d) - X(p)).
/// out's dense part is left as it was (neither copied from source nor changed).
///
/// Always returns true.
bool applyDeformation(const AnatomicalStructureDeformation& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructureDeformation& out);
}    // namespace Revududu
