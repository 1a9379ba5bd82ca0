#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/ParameterBase.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalReceiver.h"

#include <string>
#include <type_traits>
#include <utility>

namespace Revududu
{
/// A parameter that holds one configurable object (owned by value) and stores it as the
/// sub-tree of its owner's property tree that carries the parameter's name. Every change
/// announced by the held object is announced again on this parameter's signalValueChanged, so
/// the owner hears edits inside the held object.
///
/// Unlike Parameter, it does not register itself: the owner calls registerParameter right
/// after constructing it. A copy holds a copy of the object and registers with the copy of the
/// owner.
template <class T>
class SubProperty : public ParameterBase, public SignalReceiver
{
    static_assert(std::is_base_of_v<Configurable, T>, "a sub-property holds a configurable object");

public:
    SubProperty(std::string name, T&& object)
        : ParameterBase(std::move(name))
        , m_object(std::move(object))
    {
        connectRelay();
    }

    SubProperty(const SubProperty& other)
        : ParameterBase(other.name())
        , SignalReceiver()
        , m_object(other.m_object)
    {
        connectRelay();
        setParentFromCopy(other);
        m_deprecatedNames = other.m_deprecatedNames;
        m_attributes = other.m_attributes;
    }

    /// Assigns the held object; its own change announcements reach this parameter's signal.
    SubProperty& operator=(const SubProperty& other)
    {
        if (&other != this)
            m_object = other.m_object;
        return *this;
    }

    ~SubProperty() override
    {
        if (m_owner)
            m_owner->unregisterParameter(this);
    }

    const T& value() const { return m_object; }
    T& value() { return m_object; }
    const Configurable* group() const override { return &m_object; }

    /// Configures the held object from the sub-tree of this name; without one nothing changes.
    void configure(const Properties* properties) override
    {
        if (!properties)
            return;
        if (const Properties* sub = properties->subProperties(name()))
            m_object.configure(sub);
    }

    /// Writes the held object into the sub-tree of this name (created when missing), named and
    /// stamped with this parameter's attributes.
    void configuration(Properties* properties) const override
    {
        if (!properties)
            return;
        Properties* sub = properties->subProperties(name(), true);
        m_object.configuration(sub);
        sub->setName(name());
        sub->setAttributes(attributeList());
    }

private:
    void connectRelay()
    {
        m_object.signalParametersChanged.connect(static_cast<const SignalReceiver*>(this),
                                                 [this] { signalValueChanged.emitSignal(); });
    }

    T m_object;
};
}    // namespace Revududu
