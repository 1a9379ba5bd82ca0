#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "platform/core/Configurable.h"

#include <cstdint>
#include <optional>

namespace Revududu
{
class AnatomicalStructure;

/// A registration of one moving anatomical structure onto one fixed structure (world, mm),
/// configured through the host parameters registered on it. A registration is a recipe: its
/// operations are const and keep nothing between calls.
class AnatomicalStructureRegistration : public Configurable
{
public:
    /// Kinds of motion, as a bit set; every combination of the three bits is a value.
    enum RegistrationType : std::int32_t
    {
        None = 0,
        /// A similarity motion of the collection as a whole.
        GlobalLinear = 1,
        /// A similarity motion per structure.
        LocalLinear = 2,
        /// A non-linear motion per structure.
        Deformable = 4,
        Everything = GlobalLinear | LocalLinear | Deformable,
    };

    /// The labels of the eight values of RegistrationType, in value order, as a "values" hint.
    static constexpr const char* registrationTypeValues =
        "None, Global Linear, Local Linear, Global Linear + Local Linear, Deformable, Global Linear + Deformable, "
        "Local Linear + Deformable, Everything";

    ~AnatomicalStructureRegistration() override = default;

    /// The deformation that carries `moving` onto `fixed`, or none when this registration
    /// cannot produce one. `rigid` asks for motion without change of scale; `initial` (may be
    /// null) is a deformation of `moving` the caller knows already. Both structures end as they
    /// were: a registration may change `moving` while it works, but restores it.
    virtual std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const = 0;
    /// Whether the two structures hold what this registration needs; changes nothing.
    virtual bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                             const AnatomicalStructureDeformation* initial) const = 0;
    /// The kinds of motion the results contain.
    virtual RegistrationType registrationType() const = 0;
};
}    // namespace Revududu
