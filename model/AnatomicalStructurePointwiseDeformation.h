#pragma once

#include "model/ScaledIso3.h"

#include <Eigen/Core>

#include <optional>
#include <vector>

namespace Revududu
{
/// The deformation of one point-based object of a structure (a mesh, point cloud, graph or
/// spline), in world coordinates (mm): point i of the object, at p_i, is carried to
/// linearPart(p_i + d_i), with d_i = 0 when there are no displacements. When present, the
/// displacements hold exactly one vector per point of the object, in the object's point order.
///
/// A plain value: copies are independent.
class AnatomicalStructurePointwiseDeformation
{
public:
    /// The identity, written about the given centre; the centre only matters once the
    /// deformation is composed with other similarities.
    explicit AnatomicalStructurePointwiseDeformation(const Eigen::Vector3d& center)
        : linearPart(std::optional<Eigen::Vector3d>(center))
    {
    }

    AnatomicalStructurePointwiseDeformation(const ScaledIso3& linearPart,
                                            std::optional<std::vector<Eigen::Vector3d>> displacements)
        : linearPart(linearPart)
        , displacements(std::move(displacements))
    {
    }

    ScaledIso3 linearPart;
    std::optional<std::vector<Eigen::Vector3d>> displacements;
};
}    // namespace Revududu
