/*
 * Fits full affine transforms to paired point sets and expresses them as a deformation of the
 * whole collection. One matrix per moving set is computed first, then the sets are grouped by
 * structure and each matrix is applied to the structure's objects, whose old and new positions
 * become pointwise deformations. Common linear parts are factored out per structure and finally
 * across the collection. The collection itself is only read.
 */
#include "registration/FitDeformation.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/StructureObjectPoints.h"

#include <array>
#include <map>

namespace Revududu::ASCRegistrationMethods::ICPUtils
{
namespace
{
using RivizedPlugin::ContentType;

// The kinds whose objects under a single point set's key follow its transform.
constexpr std::array<ContentType, 5> followingKinds = {ContentType::Meshes, ContentType::PointClouds,
                                                       ContentType::Keypoints, ContentType::Splines,
                                                       ContentType::Graphs};

// The matrix of each moving set.
std::vector<Eigen::Matrix4d> fitMatrices(AffineLinearFit<DeformationModel::FullAffine>& fit,
                                         const PairedPointsWithMetadataVector& paired,
                                         const std::vector<CorrespondenceIndex>& correspondences)
{
    // The shared fit yields a single matrix, repeated for each moving set so that callers can
    // index both fits alike.
    return std::vector<Eigen::Matrix4d>(paired.movingSide.size(),
                                        fit.fitStep(paired, Eigen::Matrix4d::Identity(), correspondences));
}

std::vector<Eigen::Matrix4d> fitMatrices(PerObjectAffineLinearFit<DeformationModel::FullAffine>& fit,
                                         const PairedPointsWithMetadataVector& paired,
                                         const std::vector<CorrespondenceIndex>& correspondences)
{
    PerObjectAffineHypothesis hypothesis;
    fit.fit(paired, hypothesis, correspondences, hypothesis);
    // A member of a local is not moved implicitly on return, so the move avoids copying the
    // matrices.
    return std::move(hypothesis.matrices);
}

void addObject(AnatomicalStructureDeformation& deformation, const AnatomicalStructure& structure,
               const std::string& key, ContentType kind, const Eigen::Matrix4d& matrix)
{
    // A kind that the structure does not hold under this key gives no points and adds nothing, so
    // callers may try kinds freely.
    std::vector<Eigen::Vector3d> from = RivizedPluginUtils::getObjectAsVector(structure, key, kind);
    if (from.empty())
        return;
    std::vector<Eigen::Vector3d> to;
    to.reserve(from.size());
    const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = matrix.topRightCorner<3, 1>();
    // Only the upper three rows are used, which presumes an affine matrix with last row 0 0 0 1.
    for (const Eigen::Vector3d& p : from)
        to.push_back(linear * p + translation);
    deformation.emplacePointwiseDeformation(key, kind, from, to);
}
}    // namespace

template <class Fit>
ASCDeformation fitDeformation(Fit& fit, const AnatomicalStructureCollection& collection,
                              const PairedPointsWithMetadataVector& paired)
{
    const std::vector<Eigen::Matrix4d> matrices = fitMatrices(fit, paired, allCorrespondences(paired));

    // The stored indices address `movingSide` and `matrices` alike, so neither may be reordered
    // after this.
    std::map<std::string, std::vector<std::size_t>> setsOfStructure;
    for (std::size_t i = 0; i < paired.movingSide.size(); ++i)
        setsOfStructure[paired.movingSide[i].structureIdentifier].push_back(i);

    ASCDeformation result{ScaledIso3()};
    for (const auto& [identifier, sets] : setsOfStructure)
    {
        const AnatomicalStructure* structure = collection.anatomicalStructureByIdentifier(identifier);
        if (!structure)
            continue;
        AnatomicalStructureDeformation deformation{ScaledIso3()};
        for (std::size_t i : sets)
        {
            const PointsWithMetadata& set = paired.movingSide[i];
            // A lone set speaks for everything under its key, so all the following kinds move with
            // it. With several sets, each moves only its own kind: if a graph and a mesh share a
            // key, the graph takes its matrix and the mesh takes the other, and neither is applied
            // to both.
            if (sets.size() == 1)
                for (ContentType kind : followingKinds)
                    addObject(deformation, *structure, set.key, kind, matrices[i]);
            else
                addObject(deformation, *structure, set.key, set.contentType, matrices[i]);
        }
        // This comes before the step over the collection, which then works on structures whose own
        // common part is already separated.
        deformation.factorOutCommonLinearPart(false);
        result.structureDeformations.emplace(identifier, std::move(deformation));
    }
    result.factorOutCommonLinearPart(true, false, nullptr);
    return result;
}

// The template's body is visible only in this source file, so another fit type needs an
// instantiation here and a matching `fitMatrices` overload.
template ASCDeformation fitDeformation(AffineLinearFit<DeformationModel::FullAffine>&,
                                       const AnatomicalStructureCollection&, const PairedPointsWithMetadataVector&);
template ASCDeformation fitDeformation(PerObjectAffineLinearFit<DeformationModel::FullAffine>&,
                                       const AnatomicalStructureCollection&, const PairedPointsWithMetadataVector&);
}    // namespace Revududu::ASCRegistrationMethods::ICPUtils
