#pragma once

namespace RivizedPlugin
{
/// The one T of the process, created on first use (thread-safe) and destroyed when the library
/// is unloaded. Every library of the process that uses Singleton<T> shares the object.
template <class T>
class Singleton
{
public:
    static T& instance()
    {
        static T object;
        return object;
    }
};
}    // namespace RivizedPlugin
