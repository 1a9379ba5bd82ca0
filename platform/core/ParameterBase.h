#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/PropertiesDetail.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    /// The bounds set apart from the attributes ("min", "max", "values"; see
    /// Parameter::setBounds and Parameter::setValueNames).
    const std::map<std::string, std::string>& bounds() const { return m_bounds; }
    const std::map<std::string, std::string>& attributes() const { return m_attributes; }
    /// The attributes as property trees take them, in attribute-name order.
    std::vector<PropertiesDetail::Attribute> attributeList() const;

    /// Adds an older name that configure still accepts when the name itself is missing; older
    /// names are tried in the order they were added.
    void addDeprecatedName(std::string name) { m_deprecatedNames.push_back(std::move(name)); }
    const std::vector<std::string>& deprecatedNames() const { return m_deprecatedNames; }

    Configurable* owner() const { return m_owner; }

    /// What configure() takes as this parameter's value, in words for a user: its kind and,
    /// where the parameter has them, its range or its values ("a number from 0 to 99", "an
    /// enumeration: 0 Rigid, 1 Affine"); empty for a parameter that holds a group of others.
    virtual std::string acceptedValues() const { return {}; }
    /// The default as a user would type it ("no value" for an empty optional), or none.
    virtual std::optional<std::string> defaultText() const { return std::nullopt; }
    /// Whether configure() takes the text as it is: it reads as the parameter's type, a number
    /// lies within the "min" and "max" attributes, an enumeration's index within its "values",
    /// and a choice of text (type code 9) is one of its "values". Here and below, a bound set
    /// apart from the attributes counts where the attribute of its name is missing.
    virtual bool accepts(std::string_view) const { return false; }
    /// How the value the parameter holds now lies outside its "min" and "max" ("is 0", "holds
    /// nan"), or none: values set in code or read from a stored configuration are not tested as
    /// they arrive. Enumerations are not held to their "values" here: code may mean a value
    /// that has no label.
    virtual std::optional<std::string> valueOutsideRange() const { return std::nullopt; }
    /// The object whose parameters make up this parameter's sub-tree, or null.
    virtual const Configurable* group() const { return nullptr; }

    /// Registers this parameter, a member-wise copy (or move) of `other`, with the object that
    /// holds it: the copy of `other`'s owner, found at the same place relative to this
    /// parameter as `other`'s owner is relative to `other`.
    void setParentFromCopy(const ParameterBase& other);

    Signal signalValueChanged;

protected:
    friend class Configurable;

    /// How a parameter's "values" attribute restricts it.
    enum class ValueNames
    {
        /// Not at all (a hint for a choice list at most).
        Ignored,
        /// The value is the index of one of them.
        Indexes,
        /// The value is one of them.
        Texts,
    };
    /// acceptedValues() for a value of that kind, restricted by the attributes.
    std::string describeAccepted(std::string kind, ValueNames names) const;
    /// Whether a number lies within the "min" and "max" attributes (each bound is optional).
    bool withinRange(double value) const;
    bool numbersWithinRange(const std::vector<double>& numbers) const;
    /// The entries of the "values" attribute, trimmed.
    std::vector<std::string> valueNames() const;
    /// The attribute of that name, else the bound of that name, else null.
    const std::string* limit(const std::string& name) const;

    Configurable* m_owner = nullptr;
    std::string m_name;
    std::vector<std::string> m_deprecatedNames;
    std::map<std::string, std::string> m_attributes;
    /// What holds the value without being a hint for a user interface: configurations leave it
    /// out, the host's help and the checks of values read it.
    std::map<std::string, std::string> m_bounds;
};

/// While one lives, every value that configure() of a parameter on this thread finds under the
/// parameter's name and does not take as it is (see ParameterBase::accepts) is recorded; values
/// are read as before. Lets a caller tell a user which value it entered went unused. Scopes
/// nest: the innermost records.
class RefusedParameterValues
{
public:
    struct Refusal
    {
        std::string name;
        /// ParameterBase::acceptedValues() of the parameter.
        std::string accepted;
        std::string text;
    };

    RefusedParameterValues();
    ~RefusedParameterValues();
    RefusedParameterValues(const RefusedParameterValues&) = delete;
    RefusedParameterValues& operator=(const RefusedParameterValues&) = delete;

    const std::vector<Refusal>& refusals() const { return m_refusals; }
    /// Whether a scope is recording on this thread.
    static bool active();
    /// Records the text refused by the parameter in the innermost scope, if there is one.
    static void record(const ParameterBase& parameter, std::string_view text);

private:
    RefusedParameterValues* m_outer;
    std::vector<Refusal> m_refusals;
};
}    // namespace Revududu
