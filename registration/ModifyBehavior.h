#pragma once

#include "registration/ASCRegistrationMethod.h"

#include "platform/core/Parameter.h"
#include "platform/core/SignalReceiver.h"
#include "platform/core/SubProperty.h"

#include <string>
#include <vector>

namespace Revududu::ASCRegistrationMethods
{
/// Moves nothing: writes the two flags that govern the methods after it in a sequence on every
/// structure of the moving collection. "_contributesToRegistration" decides whether a moving
/// structure takes part in the later registrations; "_frozen" whether deformations applied
/// later move it. Each flag has a default and two lists of structure identifiers forced on
/// ("selected") and off ("not_selected"); an identifier in both lists counts as selected.
///
/// Both attributes are written on every structure, whatever they held before, so a flag never
/// survives from an earlier method or run unless the configuration says so.
class ModifyBehavior : public ASCRegistrationMethod, public SignalReceiver
{
public:
    /// The setting of one flag for every structure, by identifier (exact, case-sensitive).
    class PerStructureBoolean : public Configurable
    {
    public:
        /// `initial` is the value and the default of "default".
        explicit PerStructureBoolean(bool initial);
        PerStructureBoolean(const PerStructureBoolean&) = default;
        PerStructureBoolean(PerStructureBoolean&&) = default;

        /// The flag of a structure with this identifier.
        bool valueFor(const std::string& identifier) const;

        /// For a structure whose identifier is in neither list.
        Parameter<bool> defaultValue;
        /// Identifiers that get true.
        Parameter<std::vector<std::string>> selected{"selected", {}, this};
        /// Identifiers that get false.
        Parameter<std::vector<std::string>> notSelected{"not_selected", {}, this};
    };

    ModifyBehavior();
    ~ModifyBehavior() override;

    /// Writes "_frozen", then "_contributesToRegistration", on every structure of `moving`, in
    /// index order; `fixed` is not used. Always true.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return "ModifyBehavior"; }
    std::string name() const override { return "Modify behavior (per structure)"; }

    /// Writes "_contributesToRegistration"; every structure contributes by default.
    SubProperty<PerStructureBoolean> contribute{"contribute", PerStructureBoolean(true)};
    /// Writes "_frozen"; no structure is frozen by default.
    SubProperty<PerStructureBoolean> frozen{"frozen", PerStructureBoolean(false)};
};
}    // namespace Revududu::ASCRegistrationMethods
