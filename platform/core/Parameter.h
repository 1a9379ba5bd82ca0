#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/Log.h"
#include "platform/core/ParameterBase.h"
#include "platform/core/ParameterKind.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesDetail.h"

#include <Eigen/Core>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Revududu
{
namespace detail
{
/// How a parameter value travels through a property tree: enumerations as their integer value,
/// every other type as itself.
template <class T>
struct ParameterExchange
{
    using Type = T;
    static Type toExchange(const T& value) { return value; }
    static T fromExchange(Type&& value) { return std::move(value); }
    static Type blank()
    {
        if constexpr (std::is_base_of_v<Eigen::DenseBase<Type>, Type>)
            return Type::Zero();
        else
            return Type{};
    }
};

template <class T>
    requires std::is_enum_v<T>
struct ParameterExchange<T>
{
    using Type = int;
    static Type toExchange(const T& value) { return static_cast<int>(value); }
    static T fromExchange(Type&& value) { return static_cast<T>(value); }
    static Type blank() { return 0; }
};

/// A stored value as a user would type it: a text as it is, list items separated by ", ", and
/// "no value" for none.
std::string typedText(const Properties::Value& value);
}    // namespace detail

/// One named, typed setting of a configurable object: its value, the default it started with,
/// the older names it is still read under, user-interface attributes and a parameter type code
/// for the property editor.
///
/// A change of value is announced on signalValueChanged, and only a real change: setting or
/// reading the value it already has announces nothing (a NaN never equals itself, so it is
/// announced every time). Move and copy assignment announce unconditionally.
///
/// The parameter belongs to its owner's object (it is a member of it) and registers with the
/// owner given at construction; copies and moves register with the copy of the owner.
/// Enumerations are stored in property trees as their integer value and read back without a
/// test against the enumerators.
template <class T>
class Parameter : public ParameterBase
{
    using Exchange = detail::ParameterExchange<T>;

public:
    using ValueType = T;

    Parameter(std::string name, T value, Configurable* owner = nullptr)
        : ParameterBase(std::move(name))
        , m_value(std::move(value))
        , m_default(m_value)
    {
        if (owner)
            owner->registerParameter(this);
    }

    Parameter(Parameter&& other)
        : ParameterBase(other.name())
        , m_value(Exchange::fromExchange(Exchange::blank()))
        , m_default(m_value)
    {
        setParentFromCopy(other);
        m_deprecatedNames = other.m_deprecatedNames;
        *this = std::move(other);
    }

    Parameter(const Parameter& other)
        : ParameterBase(other.name())
        , m_value(other.m_value)
        , m_default(other.m_default)
        , m_type(other.m_type)
    {
        setParentFromCopy(other);
        m_deprecatedNames = other.m_deprecatedNames;
        m_attributes = other.m_attributes;
        m_bounds = other.m_bounds;
    }

    /// Takes attributes, bounds, type, default and value; name, older names and owner stay.
    Parameter& operator=(Parameter&& other)
    {
        if (&other == this)
            return *this;
        m_attributes = std::move(other.m_attributes);
        other.m_attributes.clear();
        m_bounds = std::move(other.m_bounds);
        other.m_bounds.clear();
        m_type = other.m_type;
        m_default = std::move(other.m_default);
        m_value = std::move(other.m_value);
        signalValueChanged.emitSignal();
        return *this;
    }

    /// As the move assignment, copying.
    Parameter& operator=(const Parameter& other)
    {
        if (&other == this)
            return *this;
        m_attributes = other.m_attributes;
        m_bounds = other.m_bounds;
        m_type = other.m_type;
        m_default = other.m_default;
        m_value = other.m_value;
        signalValueChanged.emitSignal();
        return *this;
    }

    ~Parameter() override
    {
        if (m_owner)
            m_owner->unregisterParameter(this);
    }

    const T& value() const { return m_value; }
    const std::optional<T>& defaultValue() const { return m_default; }

    /// Stores the value; announces it when it differs from the previous one.
    void setValue(T value)
    {
        const bool changed = !(m_value == value);
        m_value = std::move(value);
        if (changed)
            signalValueChanged.emitSignal();
    }

    PropertiesDetail::ParamType type() const { return m_type; }
    void setType(PropertiesDetail::ParamType type) { m_type = type; }

    /// Sets the attributes "min" and "max" in fixed-point text with six decimals. They bound
    /// the value, or every number of a list, vector or matrix (and refuse NaN).
    // A member template, so that explicit instantiations for other types leave it out (clang 14
    // instantiates constrained members of explicitly instantiated classes regardless).
    template <class U = T>
        requires(std::is_same_v<U, T> && detail::holdsNumbers<U>())
    void setRange(double min, double max)
    {
        setAttribute("min", fmt::format("{:.6f}", min));
        setAttribute("max", fmt::format("{:.6f}", max));
    }

    /// Bounds the value as setRange does, for a parameter whose configuration carries no such
    /// hint for a user interface: the host's help and the checks of values read the bounds,
    /// configuration() leaves them out.
    template <class U = T>
        requires(std::is_same_v<U, T> && detail::holdsNumbers<U>())
    void setBounds(double min, double max)
    {
        m_bounds["min"] = fmt::format("{:.6f}", min);
        m_bounds["max"] = fmt::format("{:.6f}", max);
    }

    /// Names the values of an enumeration, comma-separated, as the "values" attribute does for
    /// the host's help and the checks of values, without writing them into configurations.
    void setValueNames(std::string names) { m_bounds["values"] = std::move(names); }

    std::string acceptedValues() const override
    {
        if constexpr (std::is_enum_v<T>)
            return describeAccepted(detail::valueKindOf<T>(), ValueNames::Indexes);
        else if constexpr (std::is_same_v<T, bool>)
            return "a flag (true, false, 1 or 0)";
        else if constexpr (std::is_same_v<T, std::string>)
            return describeAccepted(detail::valueKindOf<T>(),
                                    m_type == PropertiesDetail::Choice ? ValueNames::Texts : ValueNames::Ignored);
        else
            return describeAccepted(detail::valueKindOf<T>(), ValueNames::Ignored);
    }

    std::optional<std::string> defaultText() const override
    {
        if (!m_default)
            return std::nullopt;
        if constexpr (std::is_same_v<T, bool>)
            return *m_default ? "true" : "false";
        else
        {
            Properties written;
            written.setParam("default", Exchange::toExchange(*m_default));
            return detail::typedText(*written.paramValue("default"));
        }
    }

    bool accepts(std::string_view text) const override
    {
        typename Exchange::Type read = Exchange::blank();
        if (!Properties::fromText(text, read))
            return false;
        if constexpr (std::is_enum_v<T>)
        {
            const std::size_t count = valueNames().size();
            return count == 0 || (read >= 0 && std::size_t(read) < count);
        }
        else if constexpr (detail::holdsNumbers<T>())
            return numbersWithinRange(detail::numbersOf(read));
        else if constexpr (std::is_same_v<T, std::string>)
        {
            if (m_type != PropertiesDetail::Choice)
                return true;
            const std::vector<std::string> names = valueNames();
            return names.empty() || std::find(names.begin(), names.end(), read) != names.end();
        }
        else
            return true;
    }

    std::optional<std::string> valueOutsideRange() const override
    {
        if constexpr (detail::holdsNumbers<T>())
            for (const double number : detail::numbersOf(m_value))
                if (!withinRange(number))
                    return fmt::format("{} {}", std::is_arithmetic_v<T> ? "is" : "holds", number);
        return std::nullopt;
    }

    /// Reads the value under the name, else under the first older name that has one (with a
    /// warning naming both); a missing or unreadable key changes nothing. A value it does not
    /// take as it is (see accepts) is recorded in the thread's RefusedParameterValues.
    void configure(const Properties* properties) override
    {
        if (!properties)
            return;
        if (RefusedParameterValues::active())
            if (const Properties::Value* given = properties->paramValue(name());
                given && given->shape == Properties::Value::Shape::Text && !accepts(given->text))
                RefusedParameterValues::record(*this, given->text);
        if (readFrom(*properties, name()))
            return;
        for (const std::string& deprecated : m_deprecatedNames)
        {
            if (!readFrom(*properties, deprecated))
                continue;
            Log::logLazily(Log::Warning, "Core.Parameter", [&] {
                return "Using deprecated parameter name '" + deprecated + "'. Please use: '" + name() + "' instead.";
            });
            return;
        }
    }

    /// Writes value and default, the type code when there is one, and the attributes (an empty
    /// list when there are none).
    void configuration(Properties* properties) const override
    {
        if (!properties)
            return;
        if (m_default)
            properties->setParam(name(), Exchange::toExchange(m_value), Exchange::toExchange(*m_default));
        else
            properties->setParam(name(), Exchange::toExchange(m_value));
        if (m_type != PropertiesDetail::NoType)
            properties->setParamType(name(), m_type);
        properties->setParamAttributes(name(), attributeList());
    }

private:
    bool readFrom(const Properties& properties, const std::string& key)
    {
        typename Exchange::Type read = Exchange::blank();
        if (!properties.param(key, read))
            return false;
        setValue(Exchange::fromExchange(std::move(read)));
        return true;
    }

    T m_value;
    std::optional<T> m_default;
    PropertiesDetail::ParamType m_type = PropertiesDetail::NoType;
};

// The types the host library supplies ready-made; compiled once, in the platform's core library.
extern template class Parameter<bool>;
extern template class Parameter<int>;
extern template class Parameter<double>;
extern template class Parameter<std::string>;
extern template class Parameter<Eigen::Vector4d>;
}    // namespace Revududu
