#pragma once

#include "model/AnatomicalStructureDenseDeformation.h"
#include "model/AnatomicalStructurePointwiseDeformation.h"
#include "model/ContentType.h"
#include "transforms/ScaledIso3.h"

#include <Eigen/Core>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;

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

    /// The keys of the parts of each kind.
    struct DeformationKeys
    {
        std::set<std::string> meshes;
        std::set<std::string> pointClouds;
        std::set<std::string> keypoints;
        std::set<std::string> graphs;
        std::set<std::string> splines;
    };

    /// Only a global similarity: no pointwise part, no keypoint displacement, no dense part.
    /// The identity deformation is built from the identity without a centre.
    explicit AnatomicalStructureDeformation(const ScaledIso3& globalPart);

    AnatomicalStructureDeformation(AnatomicalStructureDeformation&&) noexcept = default;
    AnatomicalStructureDeformation& operator=(AnatomicalStructureDeformation&&) noexcept = default;
    AnatomicalStructureDeformation(const AnatomicalStructureDeformation&) = delete;
    AnatomicalStructureDeformation& operator=(const AnatomicalStructureDeformation&) = delete;
    ~AnatomicalStructureDeformation() = default;

    /// The deformation that carries `source` onto `target`: one pointwise part per mesh, point
    /// cloud, graph and spline of the source that has points and whose key the target holds
    /// (built from the target's and the source's object), one displacement per keypoint key
    /// they share, visited in that kind order and key order; then the common linear part is
    /// factored out. Empty when no object pairs up.
    static std::optional<AnatomicalStructureDeformation> create(const AnatomicalStructure& target,
                                                                const AnatomicalStructure& source, bool rigid);
    /// The deformation of the objects of `structure` by a dense deformation, which it keeps as
    /// its dense part: each point p of a mesh, point cloud, graph or spline moves to
    /// D(p + u(p)), D being the dense part's similarity and u its point field (derived from the
    /// image field when missing) interpolated trilinearly, clamped to its grid. One pointwise
    /// part per object, one displacement per keypoint; nothing is factored out. Empty, with
    /// the error "Could not get point deformation", when there is no point field to be had.
    static std::optional<AnatomicalStructureDeformation> create(AnatomicalStructureDenseDeformation dense,
                                                                const AnatomicalStructure& structure, bool rigid);

    /// A deep copy: every part, the dense part cloned rather than shared.
    AnatomicalStructureDeformation clone() const;

    /// Moves the average C of the pointwise parts' similarities (or, without pointwise parts,
    /// the fit of the keypoint displacements) into the global part: globalPart := globalPart ·
    /// C (scale 1 when `rigid`), every pointwise part and the dense part premultiplied by C⁻¹,
    /// and every keypoint displacement rewritten so that the keypoint lands where it landed
    /// before. Without pointwise parts and keypoints nothing changes.
    void factorOutCommonLinearPart(bool rigid);
    /// Erases the pointwise parts without displacements whose matrix differs from the identity
    /// by a Frobenius norm below `tolerance`, and the keypoint displacements shorter than it
    /// (both strictly). The global and dense parts stay.
    void clean(double tolerance);
    /// True when there are no pointwise parts, no keypoint displacements and no dense part.
    bool isLinear() const;
    /// Inserts or replaces the part of the object under `key`: for Meshes, PointClouds, Graphs
    /// and Splines the pointwise deformation from the source onto the target points (with
    /// scaling); for Keypoints, when each list holds exactly one point, its displacement. Other
    /// kinds, and keypoint lists of other lengths, change nothing.
    void emplacePointwiseDeformation(const std::string& key, RivizedPlugin::ContentType type,
                                     const std::vector<Eigen::Vector3d>& sourcePoints,
                                     const std::vector<Eigen::Vector3d>& targetPoints);
    DeformationKeys getDeformationKeys() const;

    ScaledIso3 globalPart;
    PointwiseDeformations meshDeformations;
    PointwiseDeformations pointCloudDeformations;
    PointwiseDeformations graphDeformations;
    PointwiseDeformations splineDeformations;
    std::optional<AnatomicalStructureDenseDeformation> denseDeformation;
    KeypointDisplacements keypointDisplacements;
};

/// The deformation followed by `transform`: globalPart := transform · globalPart, every other
/// part moved over unchanged.
AnatomicalStructureDeformation operator*(const ScaledIso3& transform, AnatomicalStructureDeformation&& deformation);
}    // namespace Revududu
