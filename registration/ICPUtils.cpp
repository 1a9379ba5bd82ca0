/*
 * Supplies shared pieces around the ICP fits: the test of a structure's participation flag and the
 * indexed view of paired point sets. The view's constructor sums the moving set sizes into
 * offsets, and allCorrespondences takes its capacity from that total before walking the same sets.
 */
#include "registration/ICPUtils.h"

#include "model/AnatomicalStructure.h"
#include "platform/core/Log.h"

namespace Revududu::ASCRegistrationMethods::ICPUtils
{
bool contributesToRegistration(const AnatomicalStructure& structure)
{
    bool value = true;
    // A structure without the attribute contributes, so a stored false is the one case that
    // excludes it.
    return !structure.attributes().param("_contributesToRegistration", value) || value;
}

PointsWithMetadata::PointsWithMetadata(RivizedPlugin::ContentType contentType, const std::string& structureIdentifier,
                                       const std::string& key, std::vector<Eigen::Vector3d> points)
    : structureIdentifier(structureIdentifier)
    , key(key)
    , contentType(contentType)
    , points(std::move(points))
{
}

PairedPointsWithMetadataVector::PairedPointsWithMetadataVector(
    const std::vector<PointsWithMetadata>& movingSide, const std::vector<PointsWithMetadata>& fixedSide,
    const std::vector<std::vector<double>>& correspondenceWeights)
    : movingSide(movingSide)
    , fixedSide(fixedSide)
    , correspondenceWeights(correspondenceWeights)
{
    offsets.reserve(movingSide.size() + 1);
    offsets.push_back(0);
    // Moving sets of 3, 0 and 2 points give offsets 0, 3, 3, 5: an empty set repeats the previous
    // offset.
    for (const PointsWithMetadata& set : movingSide)
        offsets.push_back(offsets.back() + std::int32_t(set.points.size()));
}

std::vector<CorrespondenceIndex> allCorrespondences(const PairedPointsWithMetadataVector& paired)
{
    std::vector<CorrespondenceIndex> list;
    list.reserve(std::size_t(paired.offsets.back()));
    for (std::size_t i = 0; i < paired.movingSide.size(); ++i)
        for (std::size_t k = 0; k < paired.movingSide[i].points.size(); ++k)
            list.emplace_back(std::int32_t(i), std::int32_t(k));
    return list;
}
}    // namespace Revududu::ASCRegistrationMethods::ICPUtils
