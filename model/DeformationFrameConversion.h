#pragma once

#include "model/AnatomicalStructureDeformation.h"

#include <Eigen/Core>

/// World and local frames for structure deformations, beside the other conversions of
/// model/TransformHelpers.h.
///
/// M is the owner's matrix from local to world, a similarity (a rigid pose, possibly scaled);
/// a null M stands for the identity. The conversion re-expresses the deformation in the other
/// frame with applyDeformation (model/ApplyStructureDeformation.h): worldToLocal with
/// M^-1, localToWorld with M, both taken as similarities about the origin. So a deformation
/// whose owner moves with its objects moves along with them, and converting to local and back
/// gives the deformation it started from. out's dense part is left as it was.
namespace Revududu::TransformHelpers
{
void worldToLocal(const AnatomicalStructureDeformation& deformation, const Eigen::Matrix4d* matrix,
                  AnatomicalStructureDeformation& out);
void localToWorld(const AnatomicalStructureDeformation& deformation, const Eigen::Matrix4d* matrix,
                  AnatomicalStructureDeformation& out);
}    // namespace Revududu::TransformHelpers
