#pragma once

#include "registration/ASCRegistrationMethod.h"
#include "registration/AnatomicalStructureRegistration.h"

#include <string>
#include <type_traits>
#include <utility>

namespace Revududu::ASCRegistrationMethods
{
/// The body that every PerRivized shares: registers each usable structure pair of `moving` and
/// `fixed` with `registration` and applies the gathered result to `moving` in place. See
/// PerRivized::computeRegistration.
bool registerEachStructure(const AnatomicalStructureRegistration& registration, const std::string& methodName,
                           bool rigid, Progress* progress, AnatomicalStructureCollection& fixed,
                           AnatomicalStructureCollection& moving);

/// Turns a per-structure registration T into a step of a collection registration: every moving
/// structure is registered by T onto the one fixed structure of its identifier, the results are
/// gathered into one collection deformation whose common similarity becomes its linear part,
/// and the whole is applied to the moving collection in place (world, mm).
///
/// Its configuration is the configuration of the wrapped registration; it has no parameters of
/// its own.
template <class T>
class PerRivized : public ASCRegistrationMethod
{
    static_assert(std::is_base_of_v<AnatomicalStructureRegistration, T>);

public:
    /// Identifier "PerRivized" + `identifierSuffix`, name "Per-Rivized " + `nameSuffix`; the
    /// wrapped registration is constructed from `arguments`.
    template <class... Arguments>
    PerRivized(const std::string& identifierSuffix, const std::string& nameSuffix, Arguments&&... arguments)
        : m_identifier("PerRivized" + identifierSuffix)
        , m_name("Per-Rivized " + nameSuffix)
        , registration(std::forward<Arguments>(arguments)...)
    {
    }

    void configure(const Properties* properties) override { registration.configure(properties); }
    void configuration(Properties* properties) const override { registration.configuration(properties); }

    /// Pairs the structures by identifier and runs the wrapped registration on every moving
    /// structure that the fixed collection holds exactly once and whose
    /// "_contributesToRegistration" is not false, one after another (a progress task "Registering
    /// individual structures", polled for cancellation before each pair). A pair the
    /// registration cannot register is logged ("Registering <id> with method <name> failed.",
    /// info) and left out; of two moving structures of one identifier only the first result
    /// counts. The results are applied with their common similarity factored out (without scale
    /// when `rigid`): registered structures move by their own results, every other structure
    /// that is not frozen by the common part alone.
    ///
    /// False, with `moving` unchanged, when nothing was registered or the work was cancelled.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override
    {
        return registerEachStructure(registration, m_name, rigid, progress, fixed, moving);
    }
    std::string identifier() const override { return m_identifier; }
    std::string name() const override { return m_name; }

private:
    std::string m_identifier;
    std::string m_name;

public:
    /// The wrapped registration; open to the owner, who may set its parameters.
    T registration;
};
}    // namespace Revududu::ASCRegistrationMethods
