#pragma once

#include <utility>
#include <variant>

namespace Revududu::Utils
{
/// A value of type T or the error E that kept it from being made. A result without a value
/// (T = void) carries success or an error.
template <class T, class E>
class Expected
{
public:
    Expected(T value)
        : m_content(std::in_place_index<0>, std::move(value))
    {
    }
    Expected(E error)
        : m_content(std::in_place_index<1>, std::move(error))
    {
    }

    bool hasValue() const { return m_content.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    /// The value; only when hasValue().
    T& value() & { return std::get<0>(m_content); }
    const T& value() const& { return std::get<0>(m_content); }
    T&& value() && { return std::get<0>(std::move(m_content)); }
    /// The error; only when !hasValue().
    const E& error() const { return std::get<1>(m_content); }

private:
    std::variant<T, E> m_content;
};

template <class E>
class Expected<void, E>
{
public:
    Expected() = default;
    Expected(E error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool hasValue() const { return !m_failed; }
    explicit operator bool() const { return hasValue(); }
    /// The error; only when !hasValue().
    const E& error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};
}    // namespace Revududu::Utils
