#pragma once

#include "model/ContentType.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The common form in which the point-cloud registration passes point sets between its steps,
/// and the closed-form fits of its ICP engine. Points are in millimetres, in world coordinates
/// unless a caller says otherwise.
namespace Revududu
{
class AnatomicalStructure;
}

namespace Revududu::ASCRegistrationMethods::ICPUtils
{
/// The transform family of a fit.
enum class DeformationModel : std::int32_t
{
    Translation = 0,
    Rigid = 1,
    /// Rotation, one isotropic scale and translation.
    RigidScaling = 2,
    /// Rotation, three axis scales whose product is 1, and translation.
    VolumePreserving = 3,
    /// Any affine map (twelve parameters).
    FullAffine = 4,
};

/// Which side of each point-set pair the ICP engine projects onto the other.
enum class CorrespondenceDirection : std::int32_t
{
    /// Every moving point is paired with its nearest fixed point.
    ProjectOntoFixed = 0,
    /// Every fixed point is paired with its nearest moving point.
    ProjectOntoMoving = 1,
    /// Both, in one fit.
    Symmetric = 2,
};


/// False only for a structure whose "_contributesToRegistration" attribute reads false: such a
/// moving structure takes no part in the point-cloud registration.
bool contributesToRegistration(const AnatomicalStructure& structure);

/// The choice lists of the two enumerations as parameter attributes, in enumeration order.
inline constexpr const char* deformationModelValues = "Translation,Rigid,RigidScaling,VolumePreserving,FullAffine";
inline constexpr const char* correspondenceDirectionValues = "ProjectOntoFixed, ProjectOntoMoving,Symmetric";

/// A list of points and the object they were taken from.
struct PointsWithMetadata
{
    PointsWithMetadata() = default;
    PointsWithMetadata(RivizedPlugin::ContentType contentType, const std::string& structureIdentifier,
                       const std::string& key, std::vector<Eigen::Vector3d> points);

    std::string structureIdentifier;
    std::string key;
    RivizedPlugin::ContentType contentType = RivizedPlugin::ContentType(0);
    std::vector<Eigen::Vector3d> points;
};

/// A correspondence: (point-set pair index, point index within the pair's sets).
using CorrespondenceIndex = std::pair<std::int32_t, std::int32_t>;

/// Two lists of point sets seen as weighted correspondences: point k of moving set i with
/// point k of fixed set i, weighted by element k of weight list i. The view refers to the
/// three lists, which must outlive it unchanged; it copies none of them.
///
/// The lists have one entry per pair, and fixed set i and weight list i at least as many
/// elements as moving set i (the callers' contract, not tested). `offsets` has one entry more
/// than there are pairs: 0, then the running sum of the moving set sizes; its last entry is
/// the number of correspondences of all pairs.
struct PairedPointsWithMetadataVector
{
    PairedPointsWithMetadataVector(const std::vector<PointsWithMetadata>& movingSide,
                                   const std::vector<PointsWithMetadata>& fixedSide,
                                   const std::vector<std::vector<double>>& correspondenceWeights);

    const std::vector<PointsWithMetadata>& movingSide;
    const std::vector<PointsWithMetadata>& fixedSide;
    const std::vector<std::vector<double>>& correspondenceWeights;
    std::vector<std::int32_t> offsets;
};

/// Every (pair, point) of every moving set of the view, sets and points in order.
std::vector<CorrespondenceIndex> allCorrespondences(const PairedPointsWithMetadataVector& paired);

/// Fits, in closed form, the 4x4 homogeneous matrix of `Model` that maps the moving-side
/// points of the listed correspondences onto their fixed-side points (absolute, not an
/// increment on `start`), and writes it to `output` (which may be `start`).
///
/// A correspondence weighs its correspondence weight times the per-set weight of its pair.
/// With `robust`, each weight is further multiplied by (1 + (r/s)²)⁻², r being its residual
/// under `start` and s = 1.4826 × the median over the pairs of each pair's median residual;
/// when s is not positive and finite the weights stay as they are.
///
/// Degenerate data: no correspondence or a total weight of 0 leaves `output` as `start`; a
/// moving side without spread fits the translation between the centroids; `VolumePreserving`
/// with a flat side and `FullAffine` with at most three correspondences or a rank below 12 give
/// the `RigidScaling` fit. Always returns true.
template <DeformationModel Model>
bool fitMatrixToPoints(const PairedPointsWithMetadataVector& paired, const Eigen::Matrix4d& start,
                       const std::vector<CorrespondenceIndex>& correspondences, Eigen::Matrix4d& output,
                       const std::vector<double>& perSetWeights, bool robust);
}    // namespace Revududu::ASCRegistrationMethods::ICPUtils
