#pragma once

#include "model/AnatomicalStructureDenseDeformation.h"
#include "model/AnatomicalStructurePointwiseDeformation.h"
#include "model/ScaledIso3.h"

#include <Eigen/Core>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Revududu
{
/// The deformation of one anatomical structure, in world coordinates (mm): how each of its
/// objects moves when the structure is carried onto another one.
///
/// A point p of an object with a pointwise part P moves to globalPart(P(p)), and of an object
/// without one to globalPart(p). A keypoint whose key has a displacement d moves to
/// globalPart(p + d). The maps are keyed by object key, in byte order of the keys. The dense
/// part, when present, warps images.
///
/// The deformation owns all of its parts. It is moved, never copied: clone() makes the (deep)
/// copies.
class AnatomicalStructureDeformation
{
public:
    using PointwiseDeformations = std::map<std::string, AnatomicalStructurePointwiseDeformation>;
    /// A keypoint's position and its displacement vector.
    using KeypointDisplacement = std::pair<Eigen::Vector3d, Eigen::Vector3d>;
    using KeypointDisplacements = std::map<std::string, KeypointDisplacement>;

    /// Only a global similarity: no pointwise part, no keypoint displacement, no dense part.
    /// The identity deformation is built from the identity without a centre.
    explicit AnatomicalStructureDeformation(const ScaledIso3& globalPart);

    AnatomicalStructureDeformation(AnatomicalStructureDeformation&&) noexcept = default;
    AnatomicalStructureDeformation& operator=(AnatomicalStructureDeformation&&) noexcept = default;
    AnatomicalStructureDeformation(const AnatomicalStructureDeformation&) = delete;
    AnatomicalStructureDeformation& operator=(const AnatomicalStructureDeformation&) = delete;
    ~AnatomicalStructureDeformation() = default;

    /// A deep copy: every part, the dense part cloned rather than shared.
    AnatomicalStructureDeformation clone() const;

    ScaledIso3 globalPart;
    PointwiseDeformations meshDeformations;
    PointwiseDeformations pointCloudDeformations;
    PointwiseDeformations graphDeformations;
    PointwiseDeformations splineDeformations;
    std::optional<AnatomicalStructureDenseDeformation> denseDeformation;
    KeypointDisplacements keypointDisplacements;
};
}    // namespace Revududu
