#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class ParameterBase;
class Properties;

/// An object with registered parameters that are read from and written to property trees.
///
/// Its change signal also fires whenever one of its registered parameters announces a change,
/// so that owners of configurable objects (display options, style sheets) learn of every edit.
///
/// Copying or moving gives the new object fresh signals and no parameters: the parameter
/// members register themselves with it as they are copied (ParameterBase::setParentFromCopy).
class Configurable
{
public:
    Configurable();
    Configurable(const Configurable& other);
    Configurable(Configurable&& other) noexcept;
    Configurable& operator=(const Configurable& other);
    Configurable& operator=(Configurable&& other) noexcept;

    /// Reads every registered parameter from the tree.
    virtual void configure(const Properties* properties);
    /// Writes every registered parameter into the tree, in registration order.
    virtual void configuration(Properties* properties) const;
    /// Puts every registered parameter back to its default (and the parameters of the objects
    /// that sub-properties hold), whatever configure() and configuration() do in a derived class.
    virtual void configureDefaults();
    virtual ~Configurable();

    void registerParameter(ParameterBase* parameter);
    void unregisterParameter(ParameterBase* parameter);
    const std::vector<ParameterBase*>& parameters() const { return m_parameters; }
    /// The first registered parameter (a sub-property's parameters in the place of their
    /// group, named "group/name") whose value lies outside what it takes, in one line naming
    /// it, its value and what it takes; none when every value is taken. The parameters in
    /// `skipped` are not looked at.
    std::optional<std::string> parameterOutsideRange(std::initializer_list<const ParameterBase*> skipped = {}) const;

    Signal signalParametersChanged;

private:
    friend class ParameterBase;
    /// Whether `object` is a Configurable that is alive now (constructed and not yet destroyed).
    static bool isAlive(const Configurable* object);

    std::vector<ParameterBase*> m_parameters;
    SignalReceiver m_relay;
};
}    // namespace Revududu
