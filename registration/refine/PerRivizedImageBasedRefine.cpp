/*
 * Refines the structures of a moving collection one after another against the images and gathers
 * the results into a single collection deformation. For each usable pair, the change from the
 * initial to the current structure gives a first guess, crops and features are computed from it,
 * and the refinement starts there. The moving collection is only read inside the loop and written
 * after it. Problems with one structure's data skip that structure, while a missing initial
 * structure, a cancellation or an empty result fails the whole run.
 */
#include "registration/refine/PerRivizedImageBasedRefine.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "registration/ICPUtils.h"

#include <utility>
#include <vector>

namespace Revududu::ASCRegistrationMethods
{
namespace
{
// Both the lookup and the value must be true, so a structure without the attribute counts as not
// frozen.
bool isFrozen(const AnatomicalStructure& structure)
{
    bool frozen = false;
    return structure.attributes().param("_frozen", frozen) && frozen;
}

// Pairs the failure status with an identity deformation, so a caller that applies the deformation
// anyway moves nothing.
ASCRegistrationMethod::DeformationResult failure()
{
    return {ASCRegistrationMethod::Failure, ASCDeformation(ScaledIso3())};
}
}    // namespace

PerRivizedImageBasedRefine::PerRivizedImageBasedRefine(SharedImageSet& fixedImages, SharedImageSet& movingImages,
                                                       AnatomicalStructureCollection& initial)
    : PerRivized<ASImageBasedRefine>("ImageBasedRefine", "Image-based refine", fixedImages, movingImages)
    , m_initial(initial)
{
}

PerRivizedImageBasedRefine::~PerRivizedImageBasedRefine() = default;

bool PerRivizedImageBasedRefine::computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&)
{
    Log::error("", "computeRegistration is not implemented for this class, use computeRegistrationAsDeformation intead");
    return false;
}

ASCRegistrationMethod::DeformationResult PerRivizedImageBasedRefine::computeRegistrationAsDeformation(
    AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving, AnatomicalStructureCollection&)
{
    // The moving collection is passed first, so firstIndex below refers to it and secondIndex to
    // the fixed collection.
    const std::vector<ASCDeformation::ASCorrespondence> pairs =
        ASCDeformation::getCorrespondingStructures(moving, fixed, false);
    Progress::Task task(progress, int(pairs.size()), "Image-based registration");
    registration.progress = progress;

    ASCDeformation result{ScaledIso3()};
    // The working structures take their refined states only once every structure is done, so
    // that a run that fails or is cancelled leaves them all as they were.
    struct Refined
    {
        AnatomicalStructure* working;
        const AnatomicalStructure* initial;
        std::string identifier;
    };
    std::vector<Refined> refined;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        task.setCurrentStep(int(i));
        if (task.wasCanceled())
            return failure();
        const ASCDeformation::ASCorrespondence& pair = pairs[i];
        if (!pair.unique)
            continue;
        AnatomicalStructure& m = *moving.anatomicalStructure(pair.firstIndex);
        if (!ICPUtils::contributesToRegistration(m) || isFrozen(m))
            continue;
        const std::string identifier = m.identifier();
        // Looked up by identifier rather than by index, so the initial collection may hold its
        // structures in another order.
        AnatomicalStructure* s0 = m_initial.anatomicalStructureByIdentifier(identifier);
        if (!s0)
        {
            Log::error("", "Failed to find corresponding initial structure for " + identifier);
            return failure();
        }
        AnatomicalStructure& f = *fixed.anatomicalStructure(pair.secondIndex);
        if (f.empty() || s0->empty())
            continue;
        std::optional<AnatomicalStructureDeformation> start = AnatomicalStructureDeformation::create(m, *s0, rigid);
        if (!start)
        {
            Log::warning("", "Failed to extract first guess transformation for " + identifier);
            continue;
        }
        // One registration object serves the whole loop, so its crops and features are computed
        // anew for each structure before computeRegistration() runs on the same pair.
        if (!registration.computeCropsAndDISA(f, *s0, &*start))
        {
            Log::error("", "Failed to compute crops/DISA features for structure " + identifier);
            continue;
        }
        std::optional<AnatomicalStructureDeformation> r = registration.computeRegistration(f, *s0, rigid, &*start);
        if (!r)
        {
            Log::log(Log::Info, "", "Registering " + identifier + " with method " + name() + " failed.");
            continue;
        }
        // emplace() refuses an identifier it already holds: if one comes up twice, the first
        // result stands and the later structure is not moved.
        if (result.structureDeformations.emplace(identifier, std::move(*r)).second)
            refined.push_back({&m, s0, identifier});
    }
    if (refined.empty())
    {
        Log::error("", "Unable to register any structures");
        return failure();
    }
    // Each deformation describes the whole way from the initial state, so it is applied to the
    // initial structure; applying it to the working one would count the first guess twice. This
    // must precede the factoring below, after which an entry alone no longer holds the full
    // movement.
    for (const Refined& entry : refined)
        applyDeformation(*entry.initial, result.structureDeformations.at(entry.identifier), *entry.working,
                         {.createMissingObjects = true});
    result.factorOutCommonLinearPart(true, rigid, nullptr);
    return {Deformation, std::move(result)};
}
}    // namespace Revududu::ASCRegistrationMethods
