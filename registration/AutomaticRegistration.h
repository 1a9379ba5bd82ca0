#pragma once

#include "registration/AnatomicalStructureRegistration.h"

#include <memory>
#include <vector>

namespace Revududu
{
class ASCRegistration;
}

namespace Revududu::AnatomicalStructureRegistrations
{
/// Registers each structure pair with whichever registration suits the data the pair carries
/// and the kinds of motion asked for, doing no registration work itself. The candidates, in
/// order: the identity, points and planes (mode RotationWithPlanes), the deformable mesh
/// registration and the image registration, each with its default parameters.
///
/// With nothing asked for (registration type 0) every pair gets the identity. Otherwise the
/// candidates that can register the pair are ordered by their registration type (stably), and
/// the last one is taken when deformation is asked for; else the last one that is not purely
/// deformable, or the first one when all are. So with deformation the mesh registration is
/// preferred to the image registration, and that to the points; without, the images come
/// first, then the points, and the meshes only when nothing else can register the pair.
///
/// A failing candidate is not replaced by another.
class AutomaticRegistration : public AnatomicalStructureRegistration
{
public:
    explicit AutomaticRegistration(const ASCRegistration* owner = nullptr);
    ~AutomaticRegistration() override;

    /// The chosen candidate's result, unchanged; empty, with an info message, when none can
    /// register the pair.
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override;
    /// Whether a candidate is chosen for the pair; `rigid` is not looked at.
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                     const AnatomicalStructureDeformation* initial) const override;
    /// The owner's "registrationType", read at every call; `defaultRegistrationType` without one.
    RegistrationType registrationType() const override;

    /// The candidate for the pair (one of `registrations`), or null.
    const AnatomicalStructureRegistration* selectRegistrationMethod(const AnatomicalStructure& fixed,
                                                                    AnatomicalStructure& moving,
                                                                    const AnatomicalStructureDeformation* initial) const;

    /// The candidates, in the order above; fixed at construction.
    std::vector<std::unique_ptr<AnatomicalStructureRegistration>> registrations;
    /// The collection registration whose "registrationType" states what is asked for; it
    /// outlives this object. Set by the collection registration that builds the method.
    const ASCRegistration* owner;
    RegistrationType defaultRegistrationType = Deformable;
};
}    // namespace Revududu::AnatomicalStructureRegistrations
