/*
 * Averages the linear parts of the inputs first, then their structure entries identifier by
 * identifier. For each identifier found in some input it builds a list with one slot per input, in
 * input order, and the structure-level averageDeformations turns that list into the entry of the
 * result. The overload over values gathers addresses and forwards to the one over pointers.
 */
#include "deformation/AverageCollectionDeformations.h"

#include "deformation/ASCDeformationLog.h"
#include "deformation/AverageStructureDeformations.h"
#include "model/AnatomicalStructureCollection.h"

#include <set>
#include <string>

namespace Revududu
{
ASCDeformation averageDeformations(const std::vector<const ASCDeformation*>& deformations,
                                   const std::optional<std::vector<double>>& weights,
                                   const AnatomicalStructureCollection* reference)
{
    if (deformations.empty())
    {
        Log::warning(detail::ascDeformationCategory, "Attempted to average zero deformations, returning identity");
        return ASCDeformation(ScaledIso3());
    }

    std::vector<ScaledIso3> linearParts;
    linearParts.reserve(deformations.size());
    std::set<std::string> identifiers;
    for (const ASCDeformation* deformation : deformations)
    {
        linearParts.push_back(deformation->linearPart);
        for (const auto& entry : deformation->structureDeformations)
            identifiers.insert(entry.first);
    }
    ASCDeformation average(averageScaledIso3(linearParts, weights));

    std::vector<AnatomicalStructureDeformation> inputs;
    inputs.reserve(deformations.size());
    for (const std::string& identifier : identifiers)
    {
        inputs.clear();
        for (const ASCDeformation* deformation : deformations)
        {
            // Slot i has to belong to input i because the weights are looked up by position. An
            // input without the identifier therefore puts an identity in its slot; skipping it
            // would shift the later inputs onto the wrong weights.
            const auto entry = deformation->structureDeformations.find(identifier);
            if (entry == deformation->structureDeformations.end())
                inputs.emplace_back(ScaledIso3());
            else
                inputs.push_back(entry->second.clone());
        }
        const AnatomicalStructure* structure = reference ? reference->anatomicalStructureByIdentifier(identifier) : nullptr;
        average.structureDeformations.emplace_hint(average.structureDeformations.end(), identifier,
                                                   averageDeformations(inputs, weights, structure));
    }
    return average;
}

ASCDeformation averageDeformations(const std::vector<ASCDeformation>& deformations,
                                   const std::optional<std::vector<double>>& weights,
                                   const AnatomicalStructureCollection* reference)
{
    // The addresses point into the caller's vector, which has to stay unchanged until the call
    // returns.
    std::vector<const ASCDeformation*> addresses;
    addresses.reserve(deformations.size());
    for (const ASCDeformation& deformation : deformations)
        addresses.push_back(&deformation);
    return averageDeformations(addresses, weights, reference);
}
}    // namespace Revududu
