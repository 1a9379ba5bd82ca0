#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/PropertiesDetail.h"

#include <map>
#include <string>
#include <vector>

namespace Revududu
{
class Configurable;
class Properties;

/// The untyped part of a configurable object's parameter: its change signal, its owner, the
/// name under which it is stored in property trees, the older names it still accepts and its
/// user-interface attributes ("label", "min", "max", "values", ...).
class ParameterBase
{
public:
    explicit ParameterBase(std::string name);
    virtual ~ParameterBase();
    ParameterBase(const ParameterBase&) = delete;
    ParameterBase& operator=(const ParameterBase&) = delete;

    virtual void configure(const Properties* properties) = 0;
    virtual void configuration(Properties* properties) const = 0;
    virtual const std::string& name() const { return m_name; }

    /// Sets or replaces one attribute.
    void setAttribute(const std::string& name, const std::string& text);
    const std::map<std::string, std::string>& attributes() const { return m_attributes; }
    /// The attributes as property trees take them, in attribute-name order.
    std::vector<PropertiesDetail::Attribute> attributeList() const;

    /// Adds an older name that configure still accepts when the name itself is missing; older
    /// names are tried in the order they were added.
    void addDeprecatedName(std::string name) { m_deprecatedNames.push_back(std::move(name)); }
    const std::vector<std::string>& deprecatedNames() const { return m_deprecatedNames; }

    Configurable* owner() const { return m_owner; }

    /// Registers this parameter, a member-wise copy (or move) of `other`, with the object that
    /// holds it: the copy of `other`'s owner, found at the same place relative to this
    /// parameter as `other`'s owner is relative to `other`.
    void setParentFromCopy(const ParameterBase& other);

    Signal signalValueChanged;

protected:
    friend class Configurable;

    Configurable* m_owner = nullptr;
    std::string m_name;
    std::vector<std::string> m_deprecatedNames;
    std::map<std::string, std::string> m_attributes;
};
}    // namespace Revududu
