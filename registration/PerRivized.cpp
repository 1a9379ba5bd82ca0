/*
 * Registers matching structures one pair at a time and touches the collection's placement as a
 * whole only once the loop is done. Each result goes into one collection deformation under the
 * moving structure's identifier; the part common to the results is then split off, and the sum is
 * applied in place. Cancellation and a loop without results both return before that last step.
 */
#include "registration/PerRivized.h"

#include "registration/ICPUtils.h"

#include "deformation/ApplyCollectionDeformation.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"

#include <optional>

namespace Revududu::ASCRegistrationMethods
{
bool registerEachStructure(const AnatomicalStructureRegistration& registration, const std::string& methodName,
                           bool rigid, Progress* progress, AnatomicalStructureCollection& fixed,
                           AnatomicalStructureCollection& moving)
{
    const std::vector<ASCDeformation::ASCorrespondence> pairs =
        ASCDeformation::getCorrespondingStructures(moving, fixed, false);
    Progress::Task task(progress, int(pairs.size()), "Registering individual structures");

    // Stays empty until a pair succeeds, which is how the check after the loop tells that nothing
    // was registered.
    std::optional<ASCDeformation> combined;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        task.setCurrentStep(int(i));
        if (task.wasCanceled())
            return false;
        const ASCDeformation::ASCorrespondence& pair = pairs[i];
        if (!pair.unique)
            continue;
        AnatomicalStructure& m = *moving.anatomicalStructure(pair.firstIndex);
        if (!ICPUtils::contributesToRegistration(m))
            continue;
        const std::string identifier = m.identifier();
        const AnatomicalStructure& f = *std::as_const(fixed).anatomicalStructure(pair.secondIndex);

        // Each pair starts from a fresh transform, so no pair builds on the result of the one
        // before.
        const AnatomicalStructureDeformation initial{ScaledIso3()};
        std::optional<AnatomicalStructureDeformation> result = registration.computeRegistration(f, m, rigid, &initial);
        if (!result)
        {
            Log::log(Log::Info, "", "Registering " + identifier + " with method " + methodName + " failed.");
            continue;
        }
        if (!combined)
            combined.emplace(ScaledIso3());
        // emplace does not overwrite: a second moving structure of this identifier is still
        // registered, but its result is dropped.
        combined->structureDeformations.emplace(identifier, std::move(*result));
    }
    if (!combined)
        return false;

    // Has to come before the deformation is applied, since structures without an entry of their
    // own move by the common part only.
    combined->factorOutCommonLinearPart(true, rigid, &moving);
    applyDeformation(moving, *combined, moving);
    return true;
}
}    // namespace Revududu::ASCRegistrationMethods
