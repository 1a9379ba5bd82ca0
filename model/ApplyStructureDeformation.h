#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "transforms/ScaledIso3.h"

namespace Revududu
{
class AnatomicalStructure;

/// Carries every object of `source` through `deformation` D, preceded by nothing, and writes the
/// results into `target`: applyDeformation(source, identity, D, target, ...) below.
bool applyDeformation(const AnatomicalStructure& source, const AnatomicalStructureDeformation& deformation,
                      AnatomicalStructure& target, bool createMissingObjects, bool skipTemporaryImages);

/// Carries every object of `source` through `deformation` D followed by `transform` T, with
/// A = T · D.globalPart, and writes the results into `target` (which may be `source` itself),
/// store by store in key order:
/// 1. keypoints p: A(p + d) when D has a displacement d for the key, else A(p);
/// 2. planes v: Nᵀ v with N the matrix of A⁻¹;
/// 3. splines, graphs, point clouds, meshes: the object of the source deformed by A · P into
///    the target's object, P being D's pointwise part for the key (none: only A);
/// 4. image sets: their images moved by A (applyScaledIso3); with `skipTemporaryImages`, sets
///    whose key begins with "Registration::" are left alone;
/// 5. stored deformations: re-expressed in the moved frame (the overload below) into new ones;
/// 6. the target's matrix to world becomes A's matrix times the source's, objects staying
///    where they were just written.
/// Keypoints, planes and stored deformations are written only when `createMissingObjects` is
/// set or the target already holds the key; missing objects of steps 3 and 4 are then created
/// as copies of the source's first. When the target is another structure, each written object
/// entry (not the stored deformations) takes a copy of the source entry's attributes, announced
/// as a modification. D's dense part takes no part.
///
/// False when an object of step 3 could not be deformed (its target object has another number
/// of points; the other objects are still processed). An image set of another image count is
/// left as it is without touching the result.
bool applyDeformation(const AnatomicalStructure& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructure& target,
                      bool createMissingObjects, bool skipTemporaryImages);

/// The choices of an application to a structure, by name: what the flags of the two overloads
/// above choose, for callers that would otherwise pass a run of bare booleans. The defaults
/// move only the objects the target holds, its image sets included.
struct StructureApplication
{
    bool createMissingObjects = false;
    bool skipTemporaryImages = false;
};

/// applyDeformation(source, deformation, target, ...) above with the choices named.
bool applyDeformation(const AnatomicalStructure& source, const AnatomicalStructureDeformation& deformation,
                      AnatomicalStructure& target, const StructureApplication& choices = {});

/// applyDeformation(source, transform, deformation, target, ...) above with the choices named.
bool applyDeformation(const AnatomicalStructure& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructure& target,
                      const StructureApplication& choices = {});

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
