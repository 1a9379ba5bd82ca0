#include "platform/core/ParameterBase.h"

#include "platform/core/Configurable.h"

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
    // The owner and the parameter are parts of one object; its copy has the same layout.
    auto offset = reinterpret_cast<const char*>(&other) - reinterpret_cast<const char*>(other.m_owner);
    auto* owner = reinterpret_cast<Configurable*>(reinterpret_cast<char*>(this) - offset);
    if (owner != m_owner)
        owner->registerParameter(this);
}
}    // namespace Revududu
