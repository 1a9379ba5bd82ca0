#pragma once

#include <Eigen/Core>

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace Revududu::GL
{
/// A shader program and the values of its uniforms.
///
/// The stand-in host has no OpenGL backend yet (GL::versionInfo() reports 0.0.0), so a program
/// compiles nothing: it records every uniform set on it by name, the last value winning, so
/// that the code that uploads uniforms can be checked.
class Program
{
public:
    using Value = std::variant<int, float, double, Eigen::Vector3d, Eigen::Vector4d, Eigen::Matrix4d>;

    Program() = default;
    virtual ~Program() = default;

    template <class T>
        requires std::is_constructible_v<Value, T>
    void setArgument(const std::string& name, const T& value)
    {
        m_arguments.insert_or_assign(name, Value(value));
    }

    /// The last value set under `name`, if it was set with type T.
    template <class T>
    std::optional<T> argument(const std::string& name) const
    {
        auto it = m_arguments.find(name);
        if (it == m_arguments.end() || !std::holds_alternative<T>(it->second))
            return std::nullopt;
        return std::get<T>(it->second);
    }

    const std::map<std::string, Value>& arguments() const { return m_arguments; }

private:
    std::map<std::string, Value> m_arguments;
};
}    // namespace Revududu::GL
