#include "platform/core/ParameterBase.h"

#include "platform/core/Configurable.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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

namespace
{
/// A limit read as a number (setRange and setBounds write six decimals), or none.
std::optional<double> numberOf(const std::string* text)
{
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0' || std::isnan(value))
        return std::nullopt;
    return value;
}

thread_local RefusedParameterValues* innermostRefusals = nullptr;
}    // namespace

const std::string* ParameterBase::limit(const std::string& name) const
{
    for (const std::map<std::string, std::string>* texts : {&m_attributes, &m_bounds})
        if (const auto found = texts->find(name); found != texts->end())
            return &found->second;
    return nullptr;
}

std::vector<std::string> ParameterBase::valueNames() const
{
    const std::string* values = limit("values");
    if (!values)
        return {};
    return String::split(*values, ",", String::SplitOptions(String::Trim) | String::SkipEmpty);
}

bool ParameterBase::withinRange(double value) const
{
    const std::optional<double> min = numberOf(limit("min"));
    const std::optional<double> max = numberOf(limit("max"));
    if ((min || max) && std::isnan(value))
        return false;
    return (!min || value >= *min) && (!max || value <= *max);
}

bool ParameterBase::numbersWithinRange(const std::vector<double>& numbers) const
{
    return std::all_of(numbers.begin(), numbers.end(), [this](double number) { return withinRange(number); });
}

std::string ParameterBase::describeAccepted(std::string kind, ValueNames names) const
{
    const std::optional<double> min = numberOf(limit("min"));
    const std::optional<double> max = numberOf(limit("max"));
    if (min && max)
        kind += fmt::format(" from {} to {}", *min, *max);
    else if (min)
        kind += fmt::format(" of at least {}", *min);
    else if (max)
        kind += fmt::format(" of at most {}", *max);
    const std::vector<std::string> entries = valueNames();
    if (names == ValueNames::Indexes && !entries.empty())
    {
        kind += ":";
        for (std::size_t i = 0; i < entries.size(); ++i)
            kind += fmt::format("{} {} {}", i == 0 ? "" : ",", i, entries[i]);
    }
    else if (names == ValueNames::Texts && !entries.empty())
    {
        // Texts to choose from may be read from a file (a structure's identifiers, say): a
        // collection of 20,000 structures lists the first few.
        std::vector<std::string> shortened(entries.size());
        std::transform(entries.begin(), entries.end(), shortened.begin(), String::shortenedName);
        kind += ": one of " + String::joinFirstNamed(shortened, ", ");
    }
    return kind;
}

RefusedParameterValues::RefusedParameterValues()
    : m_outer(innermostRefusals)
{
    innermostRefusals = this;
}

RefusedParameterValues::~RefusedParameterValues()
{
    innermostRefusals = m_outer;
}

bool RefusedParameterValues::active()
{
    return innermostRefusals != nullptr;
}

void RefusedParameterValues::record(const ParameterBase& parameter, std::string_view text)
{
    if (innermostRefusals)
        innermostRefusals->m_refusals.push_back({parameter.name(), parameter.acceptedValues(), std::string(text)});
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
