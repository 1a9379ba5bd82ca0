#include "platform/core/ParameterBase.h"

#include "platform/core/Configurable.h"

#include <cstdint>

namespace Revududu
{
ParameterBase::ParameterBase(std::string name)
    : m_name(std::move(name))
{
}

ParameterBase::~ParameterBase()
{
    if (m_owner)
        m_owner->unregisterParameter(this);
}

void ParameterBase::setAttribute(const std::string& name, const std::string& text)
{
    m_attributes[name] = text;
}

std::vector<PropertiesDetail::Attribute> ParameterBase::attributeList() const
{
    std::vector<PropertiesDetail::Attribute> list;
    list.reserve(m_attributes.size());
    for (const auto& [attribute, text] : m_attributes)
        list.push_back({attribute, text});
    return list;
}

void ParameterBase::setParentFromCopy(const ParameterBase& other)
{
    if (!other.m_owner || &other == this)
        return;
    // The owner and the parameter are parts of one object; its copy has the same layout. A
    // parameter copied on its own (or one registered with an object that does not hold it)
    // computes an address that holds no Configurable: it then stays without an owner.
    auto offset = reinterpret_cast<std::uintptr_t>(&other) - reinterpret_cast<std::uintptr_t>(other.m_owner);
    auto* owner = reinterpret_cast<Configurable*>(reinterpret_cast<std::uintptr_t>(this) - offset);
    if (owner != m_owner && Configurable::isAlive(owner))
        owner->registerParameter(this);
}
}    // namespace Revududu
