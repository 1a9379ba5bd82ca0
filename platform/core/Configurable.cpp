#include "platform/core/Configurable.h"

#include "platform/core/ParameterBase.h"
#include "platform/core/Properties.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace Revududu
{
namespace
{
// Copied parameters find their new owner by address arithmetic; this set lets them check that
// the address they computed really holds a Configurable before they call into it.
class AliveConfigurables
{
public:
    static AliveConfigurables& get()
    {
        static AliveConfigurables instance;
        return instance;
    }
    void insert(const Configurable* object)
    {
        std::scoped_lock lock(m_mutex);
        m_objects.insert(object);
    }
    void erase(const Configurable* object)
    {
        std::scoped_lock lock(m_mutex);
        m_objects.erase(object);
    }
    bool contains(const Configurable* object) const
    {
        std::scoped_lock lock(m_mutex);
        return m_objects.contains(object);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_set<const Configurable*> m_objects;
};
}    // namespace

Configurable::Configurable()
{
    AliveConfigurables::get().insert(this);
}

Configurable::Configurable(const Configurable&)
    : Configurable()
{
}

Configurable::Configurable(Configurable&&) noexcept
    : Configurable()
{
}

bool Configurable::isAlive(const Configurable* object)
{
    return AliveConfigurables::get().contains(object);
}

Configurable& Configurable::operator=(const Configurable&)
{
    return *this;
}

Configurable& Configurable::operator=(Configurable&&) noexcept
{
    return *this;
}

Configurable::~Configurable()
{
    AliveConfigurables::get().erase(this);
    // Parameters that outlive their owner must not call back into it.
    for (ParameterBase* p : m_parameters)
        p->m_owner = nullptr;
}

void Configurable::configure(const Properties* properties)
{
    if (!properties)
        return;
    // A parameter's change handler may unregister parameters; walk a snapshot.
    auto parameters = m_parameters;
    for (ParameterBase* p : parameters)
        p->configure(properties);
}

void Configurable::configuration(Properties* properties) const
{
    if (!properties)
        return;
    for (const ParameterBase* p : m_parameters)
        p->configuration(properties);
}

namespace
{
// Every value that has a default takes it, in sub-trees too (the objects that sub-properties
// hold write theirs there).
void replaceValuesByDefaults(Properties& tree)
{
    for (const std::string& name : tree.paramNames())
        if (const Properties::Value* defaultValue = tree.paramDefault(name))
            tree.setParamValue(name, *defaultValue);
    for (Properties* sub : tree.subPropertiesList())
        replaceValuesByDefaults(*sub);
}
}    // namespace

void Configurable::configureDefaults()
{
    // Through the parameters themselves, not through configure()/configuration(): a derived
    // class may lay its configuration out differently (a structure keeps its parameters in a
    // sub-tree), and that layout must not hide the parameters from this reset.
    Properties current;
    for (const ParameterBase* p : m_parameters)
        p->configuration(&current);
    replaceValuesByDefaults(current);
    auto parameters = m_parameters;
    for (ParameterBase* p : parameters)
        p->configure(&current);
}

void Configurable::registerParameter(ParameterBase* parameter)
{
    if (!parameter || std::find(m_parameters.begin(), m_parameters.end(), parameter) != m_parameters.end())
        return;
    if (parameter->m_owner && parameter->m_owner != this)
        parameter->m_owner->unregisterParameter(parameter);
    parameter->m_owner = this;
    m_parameters.push_back(parameter);
    parameter->signalValueChanged.connect(&m_relay, [this] { signalParametersChanged.emitSignal(); });
}

void Configurable::unregisterParameter(ParameterBase* parameter)
{
    auto it = std::find(m_parameters.begin(), m_parameters.end(), parameter);
    if (it == m_parameters.end())
        return;
    m_parameters.erase(it);
    parameter->m_owner = nullptr;
    parameter->signalValueChanged.disconnect(&m_relay);
}

namespace
{
std::optional<std::string> outsideRange(const Configurable& object, const std::string& prefix,
                                        std::initializer_list<const ParameterBase*> skipped)
{
    for (const ParameterBase* parameter : object.parameters())
    {
        if (std::find(skipped.begin(), skipped.end(), parameter) != skipped.end())
            continue;
        if (const Configurable* group = parameter->group())
        {
            if (std::optional<std::string> inner = outsideRange(*group, prefix + parameter->name() + "/", skipped))
                return inner;
        }
        else if (std::optional<std::string> value = parameter->valueOutsideRange())
            return fmt::format("the parameter \"{}{}\" {}, but it takes {}", prefix, parameter->name(), *value,
                               parameter->acceptedValues());
    }
    return std::nullopt;
}
}    // namespace

std::optional<std::string>
Configurable::parameterOutsideRange(std::initializer_list<const ParameterBase*> skipped) const
{
    return outsideRange(*this, "", skipped);
}
}    // namespace Revududu
