#include "deformation/ApplyCollectionDeformation.h"

#include "deformation/ASCDeformation.h"
#include "deformation/ASCDeformationLog.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SignalBlocker.h"

namespace Revududu
{
namespace
{
bool frozen(const AnatomicalStructure& structure)
{
    bool isFrozen = false;
    return structure.attributes().param("_frozen", isFrozen) && isFrozen;
}

// Hands a clone of `structure` to the target; the structure the target holds in its place, or
// null when it refused it.
AnatomicalStructure* addClone(const AnatomicalStructure& structure, AnatomicalStructureCollection& target)
{
    std::unique_ptr<AnatomicalStructure> clone = structure.cloneImpl();
    const AnatomicalStructure* const handedOver = clone.get();
    if (!target.addAnatomicalStructure(std::move(clone)))
        return nullptr;
    // A collection may store its own kind of structure in place of the one handed over; it
    // then holds the new one last among those of the identifier.
    const int index = target.anatomicalStructureIndex(handedOver);
    if (index >= 0)
        return target.anatomicalStructure(index);
    std::vector<AnatomicalStructure*> sameIdentifier = target.allAnatomicalStructuresByIdentifier(structure.identifier());
    return sameIdentifier.empty() ? nullptr : sameIdentifier.back();
}
}    // namespace

bool applyDeformation(const AnatomicalStructureCollection& source, const ASCDeformation& deformation,
                      AnatomicalStructureCollection& target, const CollectionApplication& choices)
{
    return applyDeformation(source, deformation, target, choices.createMissingObjects,
                            choices.createMissingAnatomicalStructures, choices.skipTemporaryImages);
}

bool applyDeformation(const AnatomicalStructureCollection& source, const ASCDeformation& deformation,
                      AnatomicalStructureCollection& target, bool createMissingObjects,
                      bool createMissingAnatomicalStructures, bool skipTemporaryImages)
{
    // Listeners of the collection hear of the change once, after everything moved, also when
    // an exception cuts the application short; the blocker is released first.
    Utils::ScopeGuard announce([&target] { target.collectionChanged.emitSignal(); });
    SignalBlocker blockCollectionChanged(target.collectionChanged);

    const ScaledIso3& linear = deformation.linearPart;
    const AnatomicalStructureDeformation linearOnly(linear);
    const std::vector<ASCDeformation::ASCorrespondence> correspondences =
        ASCDeformation::getCorrespondingStructures(source, target, createMissingAnatomicalStructures);
    // Resolved before any structure is added, which may renumber the target's structures.
    std::vector<AnatomicalStructure*> paired;
    paired.reserve(correspondences.size());
    for (const ASCDeformation::ASCorrespondence& correspondence : correspondences)
        paired.push_back(correspondence.secondIndex < 0 ? nullptr : target.anatomicalStructure(correspondence.secondIndex));

    for (std::size_t c = 0; c < correspondences.size(); ++c)
    {
        const ASCDeformation::ASCorrespondence& correspondence = correspondences[c];
        if (correspondence.firstIndex < 0)
            continue;
        const AnatomicalStructure& structure = *source.anatomicalStructure(correspondence.firstIndex);
        if (frozen(structure))
            continue;
        AnatomicalStructure* targetStructure = paired[c];
        if (!targetStructure)
        {
            targetStructure = addClone(structure, target);
            if (!targetStructure)
            {
                Log::logLazily(Log::Error, detail::ascDeformationCategory, [&structure] {
                    return "Failed to add missing structure with identifier: " + structure.identifier();
                });
                continue;
            }
        }

        const auto entry = deformation.structureDeformations.find(structure.identifier());
        if (correspondence.unique && entry != deformation.structureDeformations.end())
        {
            applyDeformation(structure, linear, entry->second, *targetStructure, createMissingObjects,
                             skipTemporaryImages);
            continue;
        }
        // An empty target structure is only filled by a linear-only application when missing
        // structures are being created.
        const bool createObjects =
            createMissingObjects && (createMissingAnatomicalStructures || !targetStructure->empty());
        applyDeformation(structure, linearOnly, *targetStructure, createObjects, skipTemporaryImages);
    }

    applyDeformation(static_cast<const AnatomicalStructure&>(source), linearOnly,
                     static_cast<AnatomicalStructure&>(target), createMissingObjects, skipTemporaryImages);
    return true;
}
}    // namespace Revududu
