#pragma once

#include "deformation/ASCDeformation.h"
#include "platform/core/Configurable.h"
#include "platform/core/NotCopyable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;
class Progress;

/// One step of a collection registration's method sequence: it registers a moving collection
/// onto a fixed one (world coordinates, mm), either in place or by returning a deformation of
/// the collection as it was before the run. Configured through its registered parameters;
/// never copied.
class ASCRegistrationMethod : public Configurable, public Utils::NotCopyable
{
public:
    /// What a method tells the run it produced.
    enum Status : std::int32_t
    {
        /// The returned deformation carries the initial collection onto the registered state.
        Deformation = 0,
        Failure = 1,
        /// No deformation: the run calls computeRegistration() on its working collection.
        InPlace = 2,
    };

    struct DeformationResult
    {
        std::int32_t status;
        ASCDeformation deformation;
    };

    /// Identifier-to-creator map from which registrations build their sequences. A plain value:
    /// a copy keeps the creators of the moment and is independent of the original afterwards.
    class Factory
    {
    public:
        using Creator = std::function<std::unique_ptr<ASCRegistrationMethod>()>;

        /// Files the creator under the identifier of a method it makes once for the purpose,
        /// replacing a creator filed under that identifier before. A creator that makes no method
        /// is not filed (logged as an error); an empty creator throws std::bad_function_call.
        void registerType(Creator creator);

        /// Files a creator that makes a T from copies of the arguments.
        template <class T, class... Args>
        void registerType(Args... arguments)
        {
            registerType(Creator([... arguments = std::move(arguments)]() -> std::unique_ptr<ASCRegistrationMethod> {
                return std::make_unique<T>(arguments...);
            }));
        }

        /// A new method of exactly that identifier (byte-wise), or null when none is filed.
        std::unique_ptr<ASCRegistrationMethod> create(const std::string& identifier) const;
        /// Every filed identifier once, in ascending byte order.
        std::vector<std::string> identifiers() const;

    private:
        std::map<std::string, Creator> m_creators;
    };

    /// The process-wide factory that plug-in initialisation fills; created empty on first use.
    /// Nothing is ever removed from it.
    static Factory& factory();

    ASCRegistrationMethod() = default;
    ~ASCRegistrationMethod() override = default;

    /// Registers `moving` onto `fixed` by changing `moving`; false on failure.
    virtual bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) = 0;
    /// The deformation of `initial` (the moving collection before the run) onto the registered
    /// state, `moving` being its current state. This default asks for the in-place way: status
    /// InPlace with the identity.
    virtual DeformationResult computeRegistrationAsDeformation(AnatomicalStructureCollection& fixed,
                                                               AnatomicalStructureCollection& moving,
                                                               AnatomicalStructureCollection& initial);
    /// The factory key.
    virtual std::string identifier() const = 0;
    /// The display name.
    virtual std::string name() const = 0;

    /// Set by the run before the method runs: restrict to rigid motion where the method can.
    bool rigid = false;
    /// The registration's progress sink while the method runs (not owned), else null.
    Progress* progress = nullptr;
};
}    // namespace Revududu
