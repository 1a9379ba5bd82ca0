/*
 * Chooses among several registration methods for each pair of structures and hands the work to the
 * chosen one. The candidates are built once in the constructor; a selection asks them whether they
 * can handle the pair, orders the usable ones by the kind of motion they produce, and picks
 * according to the requested kinds. The capability query and the computation both go through this
 * same selection, so they follow the same rules.
 */
#include "registration/AutomaticRegistration.h"


#include "model/AnatomicalStructure.h"
#include "platform/core/Log.h"
#include "registration/ASCRegistration.h"
#include "registration/DeformableMesh.h"
#include "registration/ICPUtils.h"
#include "registration/ImageRegistration.h"
#include "registration/PointsAndPlanes.h"

#include <algorithm>

namespace Revududu::AnatomicalStructureRegistrations
{
namespace
{
/// Leaves every structure where it is: the choice when no kind of motion is asked for.
class DummyAnatomicalStructureRegistration : public AnatomicalStructureRegistration
{
public:
    std::optional<AnatomicalStructureDeformation> computeRegistration(const AnatomicalStructure&,
                                                                      AnatomicalStructure&, bool,
                                                                      const AnatomicalStructureDeformation*) const override
    {
        // Returns an actual deformation that moves nothing, because an empty optional would tell
        // the caller that registration failed.
        return AnatomicalStructureDeformation(ScaledIso3());
    }
    bool canRegister(const AnatomicalStructure&, AnatomicalStructure&, bool,
                     const AnatomicalStructureDeformation*) const override
    {
        return true;
    }
    RegistrationType registrationType() const override { return GlobalLinear; }
};
}    // namespace

AutomaticRegistration::AutomaticRegistration(const ASCRegistration* owner)
    : owner(owner)
{
    // The order matters: selection takes the first element when no motion is requested and
    // searches only from the second on. Among the others, position breaks ties between equal
    // motion types.
    registrations.push_back(std::make_unique<DummyAnatomicalStructureRegistration>());
    registrations.push_back(std::make_unique<PointsAndPlanes>(PointsAndPlanes::RotationWithPlanes));
    registrations.push_back(std::make_unique<DeformableMesh>());
    registrations.push_back(std::make_unique<ImageRegistration>());
}

AutomaticRegistration::~AutomaticRegistration()
{
    // The candidates go last first.
    while (!registrations.empty())
        registrations.pop_back();
}

AnatomicalStructureRegistration::RegistrationType AutomaticRegistration::registrationType() const
{
    // The owner's setting is read on every call, so a change to it takes effect at the next
    // selection.
    return owner ? owner->registrationType.value() : defaultRegistrationType;
}

const AnatomicalStructureRegistration* AutomaticRegistration::selectRegistrationMethod(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, const AnatomicalStructureDeformation* initial) const
{
    const RegistrationType requested = registrationType();
    if (requested == None)
        return registrations.front().get();
    std::vector<const AnatomicalStructureRegistration*> usable;
    // Starts at 1 to keep out the do-nothing entry, which accepts every pair and would otherwise
    // hide that no real method fits.
    for (std::size_t i = 1; i < registrations.size(); ++i)
        if (registrations[i]->canRegister(fixed, moving, false, initial))
            usable.push_back(registrations[i].get());
    // Sorts by the numeric value of the motion bits, so a method with the Deformable bit (4 or
    // more) comes after the purely linear ones (at most 3).
    std::stable_sort(usable.begin(), usable.end(), [](const auto* a, const auto* b) {
        return a->registrationType() < b->registrationType();
    });
    if (usable.empty())
        return nullptr;
    if (requested & Deformable)
        return usable.back();
    // Searches from the highest type down and skips only methods that are exactly Deformable; a
    // combination such as LocalLinear + Deformable (6) still qualifies. With usable types 2 and 4
    // this picks 2; with 4 alone the search finds nothing and the deformable method is used after
    // all.
    const auto notOnlyDeformable = std::find_if(usable.rbegin(), usable.rend(), [](const auto* candidate) {
        return candidate->registrationType() != Deformable;
    });
    return notOnlyDeformable != usable.rend() ? *notOnlyDeformable : usable.front();
}

bool AutomaticRegistration::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                        const AnatomicalStructureDeformation* initial) const
{
    return selectRegistrationMethod(fixed, moving, initial) != nullptr;
}

std::optional<AnatomicalStructureDeformation> AutomaticRegistration::computeRegistration(
    const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
    const AnatomicalStructureDeformation* initial) const
{
    if (const AnatomicalStructureRegistration* chosen = selectRegistrationMethod(fixed, moving, initial))
        return chosen->computeRegistration(fixed, moving, rigid, initial);
    Log::log(Log::Info, "", "Failed to find suitable registration method for " + fixed.identifier());
    return std::nullopt;
}
}    // namespace Revududu::AnatomicalStructureRegistrations
