/*
 * Pairs the structures of two collections by identifier and builds a deformation from the pairs.
 * Both collections are first indexed by identifier; getCorrespondingStructures turns the two maps
 * into index pairs, which the constructor walks, fitting and storing one structure deformation per
 * usable pair. The common linear part is factored out last, because that step works on the stored
 * entries. The warning flag is shared by the whole process.
 */
#include "deformation/ASCDeformation.h"

#include "deformation/ASCDeformationLog.h"
#include "model/AnatomicalStructureCollection.h"

#include <atomic>
#include <map>
#include <set>

namespace Revududu
{
namespace
{
using IndicesByIdentifier = std::map<std::string, std::vector<std::int32_t>>;

// The indices of the collection's structures under each identifier, in index order.
IndicesByIdentifier indicesByIdentifier(const AnatomicalStructureCollection& collection)
{
    IndicesByIdentifier indices;
    const int count = collection.numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
        indices[collection.anatomicalStructure(i)->identifier()].push_back(std::int32_t(i));
    return indices;
}

// Repeated identifiers are common in whole-spine collections; one warning per process says
// that they are left out without flooding the log on every registration.
std::atomic<bool> multipleCorrespondencesReported{false};

void reportMultipleCorrespondences()
{
    // exchange returns the previous value in one atomic step, so of several threads building
    // deformations at once just one gets false and logs.
    if (multipleCorrespondencesReported.exchange(true))
        return;
    Log::warning(detail::ascDeformationCategory, "Skipping registration with multiple correspondences");
}

bool contributesToRegistration(const AnatomicalStructure& structure)
{
    bool contributes = true;
    // A false return from param counts as contributing; a structure is left out when param returns
    // true and contributes is then false.
    return !structure.attributes().param("_contributesToRegistration", contributes) || contributes;
}
}    // namespace

std::vector<ASCDeformation::ASCorrespondence> ASCDeformation::getCorrespondingStructures(
    const AnatomicalStructureCollection& first, const AnatomicalStructureCollection& second, bool includeMissing)
{
    const IndicesByIdentifier firstIndices = indicesByIdentifier(first);
    const IndicesByIdentifier secondIndices = indicesByIdentifier(second);
    static const std::vector<std::int32_t> none;

    std::vector<ASCorrespondence> correspondences;
    std::set<std::string> handled;
    const int count = first.numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
    {
        const std::string identifier = first.anatomicalStructure(i)->identifier();
        const auto found = secondIndices.find(identifier);
        const std::vector<std::int32_t>& inSecond = found == secondIndices.end() ? none : found->second;
        // A single match pairs every structure of that identifier, whatever was handled.
        if (inSecond.size() == 1)
        {
            correspondences.push_back({std::int32_t(i), inSecond.front(), true});
            continue;
        }
        // The first occurrence emits the pairs of the whole identifier, so later ones are skipped.
        // With A, A, B against A, A, index 0 yields (0, 0) and (1, 1), index 1 nothing, and B
        // yields (2, -1) if includeMissing is set.
        if (!handled.insert(identifier).second)
            continue;
        const std::vector<std::int32_t>& inFirst = firstIndices.at(identifier);
        // inFirst holds at least the current index, so equal sizes mean two or more on both sides;
        // an empty inSecond cannot land here.
        if (inFirst.size() == inSecond.size())
        {
            for (std::size_t k = 0; k < inFirst.size(); ++k)
                correspondences.push_back({inFirst[k], inSecond[k], false});
        }
        else if (inSecond.empty() && includeMissing)
        {
            for (std::int32_t index : inFirst)
                correspondences.push_back({index, -1, true});
        }
    }
    return correspondences;
}

ASCDeformation::ASCDeformation(const AnatomicalStructureCollection& target, const AnatomicalStructureCollection& source,
                               bool rigid, bool onlyContributing)
{
    for (const ASCorrespondence& correspondence : getCorrespondingStructures(target, source, false))
    {
        if (correspondence.firstIndex < 0 || correspondence.secondIndex < 0)
        {
            Log::error(detail::ascDeformationCategory, "Correspondence with invalid index generated");
            continue;
        }
        const AnatomicalStructure& targetStructure = *target.anatomicalStructure(correspondence.firstIndex);
        const AnatomicalStructure& sourceStructure = *source.anatomicalStructure(correspondence.secondIndex);
        // Tested before uniqueness, so repeated identifiers on excluded structures do not use up
        // the one warning.
        if (onlyContributing && !contributesToRegistration(sourceStructure))
            continue;
        if (!correspondence.unique)
        {
            reportMultipleCorrespondences();
            continue;
        }
        std::optional<AnatomicalStructureDeformation> deformation =
            AnatomicalStructureDeformation::create(targetStructure, sourceStructure, rigid);
        // Several target structures may share one source structure, so the key can recur; a later
        // pair that yields no deformation leaves the earlier entry in place.
        if (deformation)
            structureDeformations.insert_or_assign(sourceStructure.identifier(), std::move(*deformation));
    }
    factorOutCommonLinearPart(true, rigid, &source);
}
}    // namespace Revududu
